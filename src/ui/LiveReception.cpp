// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LiveReception.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include "ui/Lamp.h"

namespace zavaz3 {

// live_ gets the system clock, the capture folder and an empty stream; the toggle, poll timer and
// client signals are then wired to this object.
LiveReception::LiveReception(LiveWidgets widgets, SessionState& state, DisplayHooks& hooks,
                             CommandRunner run_command, std::filesystem::path capture_folder)
    : widgets_(widgets),
      state_(state),
      hooks_(hooks),
      run_command_(std::move(run_command)),
      live_{&system_clock_, std::move(capture_folder), {}} {
  connect(widgets_.toggle, &QCheckBox::toggled, this, &LiveReception::TcpClientToggled);
  connect(widgets_.poll_timer, &QTimer::timeout, this, &LiveReception::ConnectionPollTick);
  connect(&client_, &TcpKissClient::DataArrived, this, &LiveReception::DataArrived);
}

// Only the values given replace the earlier ones; an absent host or port keeps what was set
// before.
void LiveReception::SetRemote(std::optional<std::string> host, std::optional<std::int32_t> port) {
  if (host) remote_host_ = std::move(host);
  if (port) remote_port_ = port;
}

void LiveReception::TcpClientToggled(bool on) {
  if (on) {
    // A host or port that conf.ini did not give fails the connect at once: "Error" at the tick.
    client_.SetRemote(QString::fromStdString(remote_host_.value_or("")), remote_port_.value_or(0));
    live_.stream = {};  // nothing of an earlier connection joins the frames of this one
    client_.Connect();
    // The timer refreshes the status label while connected; the state text is not shown until its
    // first tick.
    widgets_.poll_timer->start();
    // Clearing the monitor goes through run_command_, the same path as frame handling.
    run_command_([this] { hooks_.MonitorClear(); });
  } else {
    client_.Close();
    // When switched off, the state is shown once now, since the timer that would refresh it stops.
    widgets_.label->setText(ConnectionStateShow());
    widgets_.poll_timer->stop();
  }
}

void LiveReception::ConnectionPollTick() {
  widgets_.label->setText(ConnectionStateShow());
}

QString LiveReception::ConnectionStateShow() {
  const ConnectionStateView view = ConnectionStateText(client_.State());
  // The lamp is recoloured only when the view carries a colour; otherwise it keeps its last one.
  if (view.lamp) {
    widgets_.lamp->SetColour(QColor(view.lamp->red, view.lamp->green, view.lamp->blue));
  }
  return QString::fromLatin1(view.text.data(), static_cast<qsizetype>(view.text.size()));
}

void LiveReception::DataArrived(const QByteArray& bytes) {
  // The received bytes are passed as a byte span; live_ carries the stream state across arrivals,
  // so a frame split over two reads can be joined.
  run_command_([this, &bytes] {
    TcpDataArrived(state_, hooks_, live_,
                   {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size())});
  });
}

}  // namespace zavaz3
