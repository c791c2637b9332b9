// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LiveReception.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include "ui/Lamp.h"
#include "ui/MainWindow.h"
#include "ui/WindowHooks.h"

namespace zavaz3 {

LiveReception::LiveReception(MainWindow& window, std::filesystem::path capture_folder)
    : window_(window), live_{&system_clock_, std::move(capture_folder), {}} {
  connect(window.TcpClientToggle(), &QCheckBox::toggled, this, &LiveReception::TcpClientToggled);
  connect(window.PollTimer(), &QTimer::timeout, this, &LiveReception::ConnectionPollTick);
  connect(&client_, &TcpKissClient::DataArrived, this, &LiveReception::DataArrived);
}

void LiveReception::TcpClientToggled(bool on) {
  if (on) {
    // A host or port that conf.ini did not give fails the connect at once: "Error" at the tick.
    client_.SetRemote(QString::fromStdString(window_.RemoteHost().value_or("")),
                      window_.RemotePort().value_or(0));
    live_.stream = {};  // nothing of an earlier connection joins the frames of this one
    client_.Connect();
    window_.PollTimer()->start();
    window_.RunCommand([this] { window_.Hooks().MonitorClear(); });
  } else {
    client_.Close();
    window_.ConnectionLabel()->setText(ConnectionStateShow());
    window_.PollTimer()->stop();
  }
}

void LiveReception::ConnectionPollTick() {
  window_.ConnectionLabel()->setText(ConnectionStateShow());
}

QString LiveReception::ConnectionStateShow() {
  const ConnectionStateView view = ConnectionStateText(client_.State());
  if (view.lamp)
    window_.ConnectionLamp()->SetColour(QColor(view.lamp->red, view.lamp->green, view.lamp->blue));
  return QString::fromLatin1(view.text.data(), static_cast<qsizetype>(view.text.size()));
}

void LiveReception::DataArrived(const QByteArray& bytes) {
  window_.RunCommand([this, &bytes] {
    TcpDataArrived(window_.State(), window_.Hooks(), live_,
                   {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size())});
  });
}

}  // namespace zavaz3
