// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/live/LiveReception.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>

#include "config/ConfigLoad.h"
#include "core/TelemetryDecoder.h"
#include "output/Exports.h"
#include "support/DailyEntries.h"
#include "support/FixedClock.h"
#include "support/QtWait.h"
#include "ui/ParameterPanel.h"
#include "ui/WindowHooks.h"
#include "ui/WindowTestKit.h"
#include "ui/alarms/WindowAlarms.h"
#include "ui/live/Lamp.h"

namespace zavaz3::testing {
namespace {

// A live frame: command byte, the 35 telemetry bytes of mission counter n, then 66 bytes with
// a FEND and a FESC among them; framed and escaped as a KISS server sends it.
samples::Bytes LiveFrame(std::uint32_t n, std::string_view call = "VI0VEZ") {
  samples::Bytes frame{0};
  const samples::Bytes telemetry = samples::TelemetryPayload(Frame(n));
  frame.insert(frame.end(), telemetry.begin(), telemetry.end());
  std::copy(call.begin(), call.end(), frame.begin() + 7);  // frame bytes 7..12
  for (int k = 0; k < 66; ++k) frame.push_back(static_cast<std::uint8_t>(0xB0 + k));
  samples::Bytes framed;
  samples::AppendKiss(framed, frame);
  return framed;
}

QByteArray Q(const samples::Bytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

std::string Hex(const samples::Bytes& framed) {
  // The payload of a framed live frame as the monitor shows it: unescaped, no command byte.
  samples::Bytes payload;
  for (std::size_t i = 2; i + 1 < framed.size(); ++i) {
    if (framed[i] == samples::kFesc) {
      payload.push_back(framed[++i] == samples::kTfend ? samples::kFend : samples::kFesc);
    } else {
      payload.push_back(framed[i]);
    }
  }
  return samples::HexText(payload);
}

class LiveReceptionTest : public ::testing::Test {
 protected:
  LiveReceptionTest() {
    live().SetClock(clock);
    live().SetCaptureFolder(t.folder.Path());
    // Connected after the window: an arrival counts once the window has handled it.
    QObject::connect(&live().Client(), &TcpKissClient::DataArrived,
                     [this](const QByteArray& bytes) { bytes_handled += bytes.size(); });
  }

  LiveReception& live() { return t.window.Live(); }
  QCheckBox* Toggle() { return t.Find<QCheckBox>("Check5"); }
  std::string Label() { return t.Find<QLabel>("Label2")->text().toStdString(); }
  std::string Tip() { return t.Find<QLabel>("Label2")->toolTip().toStdString(); }
  QTimer* PollTimer() { return t.window.findChild<QTimer*>("Timer1"); }
  QColor Lamp() { return t.Find<zavaz3::Lamp>("Shape10")->Colour(); }

  void Tick() { live().ConnectionPollTick(); }
  std::string Status() { return t.Find<QLineEdit>("Text4")->toolTip().toStdString(); }

  // conf.ini's server is the loopback server of the test.
  void ServeOnLoopback() {
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    StartupSettings settings;
    settings.remote_host = "127.0.0.1";
    settings.remote_port = server.serverPort();
    t.window.ApplySettings(settings);
  }

  void SwitchOnAndAccept() {
    Toggle()->click();
    ASSERT_TRUE(WaitFor([&] { return server.hasPendingConnections(); }));
    peer.reset(server.nextPendingConnection());
    ASSERT_TRUE(WaitFor([&] {
      Tick();
      return Label() == "Connected";
    }));
  }

  // Sends the bytes and waits until the window has handled them: each send is an arrival of
  // its own.
  void Send(const QByteArray& bytes) {
    bytes_sent += bytes.size();
    peer->write(bytes);
    peer->flush();
    ASSERT_TRUE(WaitFor([&] { return bytes_handled >= bytes_sent; }))
        << bytes_handled << " of " << bytes_sent;
  }

  WindowUnderTest t;
  testing::FixedClock clock;
  QTcpServer server;
  std::unique_ptr<QTcpSocket> peer;
  qsizetype bytes_sent = 0;
  qsizetype bytes_handled = 0;
};

TEST_F(LiveReceptionTest, LabelAndLampFollowTheSocket) {
  EXPECT_TRUE(PollTimer()->isActive()) << "the poll runs from start";
  ASSERT_TRUE(WaitFor([&] { return Label() == "Closed"; }, 2500)) << "the timer ticks";
  EXPECT_EQ(Lamp(), QColor(192, 192, 192));

  Toggle()->click();  // no server in conf.ini: the connect fails at once
  Tick();
  EXPECT_EQ(Label(), "Error");
  EXPECT_EQ(Tip(), "no host and port 1..65535 to connect to");
  EXPECT_EQ(Lamp(), QColor(255, 0, 0));
  Toggle()->click();
  EXPECT_EQ(Label(), "Closed");
  EXPECT_EQ(Tip(), "");
  EXPECT_EQ(Lamp(), QColor(192, 192, 192));
  EXPECT_FALSE(PollTimer()->isActive());

  ServeOnLoopback();
  SwitchOnAndAccept();
  const std::string where = "127.0.0.1:" + std::to_string(server.serverPort());
  EXPECT_EQ(Tip(), where);
  EXPECT_EQ(Lamp(), QColor(0, 255, 0));
  EXPECT_TRUE(PollTimer()->isActive());

  peer->disconnectFromHost();
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return Label() == "Peer is closing the connection";
  }));
  EXPECT_EQ(Tip(), "The remote host closed the connection — " + where +
                       "; switch the TCP client off and on to connect again");
  EXPECT_EQ(Lamp(), QColor(255, 255, 0));
  // After a tick of its own poll, a connection of the window would reach the server before a
  // probe made after it.
  int ticks = 0;
  QObject::connect(PollTimer(), &QTimer::timeout, [&] { ++ticks; });
  ASSERT_TRUE(WaitFor([&] { return ticks >= 1; }, 2500));
  RunPending();
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, server.serverPort());
  ASSERT_TRUE(WaitFor([&] {
    return server.hasPendingConnections() && probe.state() == QAbstractSocket::ConnectedState;
  }));
  std::unique_ptr<QTcpSocket> first(server.nextPendingConnection());
  EXPECT_EQ(first->peerPort(), probe.localPort()) << "the window does not connect again by itself";
  EXPECT_TRUE(Toggle()->isChecked());
  probe.abort();

  Toggle()->click();
  Toggle()->click();
  EXPECT_TRUE(WaitFor([&] { return server.hasPendingConnections(); })) << "off and on again";
}

// A port nobody listens on: the label keeps its state word, its tool tip tells why and where.
TEST_F(LiveReceptionTest, AConnectionRefusedIsToldWithTheServerInTheToolTip) {
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  const quint16 port = server.serverPort();
  server.close();
  StartupSettings settings;
  settings.remote_host = "localhost";
  settings.remote_port = port;
  t.window.ApplySettings(settings);
  Toggle()->click();
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return Label() == "Error";
  }));
  EXPECT_EQ(Tip(), "Connection refused — localhost:" + std::to_string(port) +
                       "; switch the TCP client off and on to connect again");
  EXPECT_EQ(Lamp(), QColor(255, 0, 0));
}

TEST_F(LiveReceptionTest, LiveFramesFollowTheLoadedRecords) {
  t.Load({Frame(100), Frame(101)});
  t.window.Hooks().StatusSet("");
  ServeOnLoopback();
  SwitchOnAndAccept();
  EXPECT_EQ(t.window.Hooks().MonitorText(), "") << "switching on clears the monitor";

  const samples::Bytes a = LiveFrame(7);
  const samples::Bytes b = LiveFrame(8);
  samples::Bytes other_length = a;
  other_length.insert(other_length.begin() + 3, 0x55);
  Send(Q(a));
  Send(Q(b) + Q(a) + Q(other_length));  // joined, with a frame of 102 payload bytes
  for (std::uint8_t byte : b) Send(QByteArray(1, static_cast<char>(byte)));
  EXPECT_EQ(t.state.records.Count(), 6);

  const std::vector<std::uint32_t> counters{100, 101, 7, 8, 7, 8};
  for (std::size_t k = 0; k < counters.size(); ++k) {
    EXPECT_EQ(t.state.records.Slot(int(k) + 1).values[1], counters[k]) << k;
  }
  const std::string line_a = "2022-08-22 12:00:00.250 | " + Hex(a) + "\r\n";
  const std::string line_b = "2022-08-22 12:00:00.250 | " + Hex(b) + "\r\n";
  EXPECT_EQ(t.window.Hooks().MonitorText(), line_a + line_b + line_a + line_b);

  // The file bears the label of the record the panel shows after the live chart. Each frame
  // follows a timestamp frame of the second of its arrival, 2022-08-22 12:00:00.
  const std::filesystem::path daily = t.folder.Path() / "2022-08-22_VI0VEZ (ZAVAZ3).kss";
  const std::string stamp =
      "C0090000"
      "0182C56C8600";
  const std::string expected = stamp + samples::HexText(a) + stamp + samples::HexText(b) + stamp +
                               samples::HexText(a) + stamp + samples::HexText(b);
  const std::string written = TempFolder::Read(daily.string());
  EXPECT_EQ(
      samples::HexText({reinterpret_cast<const std::uint8_t*>(written.data()), written.size()}),
      expected);
  EXPECT_EQ(
      t.Find<QLineEdit>("Text4")->toolTip().toStdString(),
      std::to_string(b.size() + stamp.size() / 2) + " bytes has been added to " + daily.string());
  EXPECT_EQ(t.Find<QLabel>("Label7")->text().toStdString(), "VI0VEZ (ZAVAZ3)");

  // Opened again, the daily capture gives the live records, with their times to the second.
  std::vector<TelemetryRecord> received;
  for (int n = 3; n <= 6; ++n) received.push_back(t.state.records.Slot(n));
  t.dialog.answer = {DialogOutcome::Selection, daily.string()};
  t.Trigger("MnuOpenKISSFile");
  t.WaitForLoad();
  ASSERT_EQ(t.state.records.Count(), 4);
  for (int n = 1; n <= 4; ++n) {
    const TelemetryRecord& read = t.state.records.Slot(n);
    EXPECT_EQ(read.values, received[n - 1].values) << n;
    EXPECT_EQ(read.source_call, received[n - 1].source_call) << n;
    EXPECT_EQ(read.timestamp, received[n - 1].timestamp.substr(0, 19)) << n;
  }
}

// Each arrival charts again and leaves the navigator's record in the panel, in the TLM report and
// in the name of the daily file, whose label is that record's.
TEST_F(LiveReceptionTest, ArrivalsKeepTheNavigatorsRecordInThePanelAndTheDailyFileName) {
  t.Load({Frame(100), Frame(101), Frame(102)});
  auto* navigator = t.Find<QScrollBar>("HScroll1");
  navigator->setValue(2);
  ServeOnLoopback();
  SwitchOnAndAccept();
  const auto box = [&](int k) { return t.window.Panel().ValueBox(k)->text().toStdString(); };
  const auto daily = [&](const char* label) {
    return WithoutTimestampFrames(TempFolder::Read(
        (t.folder.Path() / ("2022-08-22_" + std::string(label) + ".kss")).string()));
  };

  const samples::Bytes other = LiveFrame(7, "N0CALL");
  Send(Q(other));
  ASSERT_EQ(t.state.records.Count(), 4);
  EXPECT_EQ(t.window.Hooks().CounterText(), "#2 / 4");
  EXPECT_EQ(box(1), "101");
  EXPECT_EQ(daily("VI0VEZ (ZAVAZ3)"), std::string(other.begin(), other.end()));

  navigator->setValue(4);
  const samples::Bytes next = LiveFrame(8);
  Send(Q(next));
  ASSERT_EQ(t.state.records.Count(), 5);
  EXPECT_EQ(t.window.Hooks().CounterText(), "#4 / 5");
  EXPECT_EQ(box(1), "7");
  EXPECT_EQ(t.Find<QLabel>("Label7")->text().toStdString(), "N0CALL (ZAVAZ3)");
  EXPECT_EQ(daily("N0CALL (ZAVAZ3)"), std::string(next.begin(), next.end()));
  t.Trigger("WriteTLMFile");
  const std::string report = TempFolder::Read(ExportPath(t.state, ".tlm"));
  EXPECT_NE(report.find("\r\nN0CALL (ZAVAZ3)\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nMission Counter: 7 \r\n"), std::string::npos) << report;
}

// A live record enables the exports, as a loaded one does.
TEST_F(LiveReceptionTest, ALiveRecordEnablesTheExports) {
  auto* csv = t.window.findChild<QAction*>("WriteCSVFile");
  auto* tlm = t.window.findChild<QAction*>("WriteTLMFile");
  ASSERT_FALSE(csv->isEnabled());
  ServeOnLoopback();
  SwitchOnAndAccept();
  Send(Q(LiveFrame(7)));
  ASSERT_EQ(t.state.records.Count(), 1);
  EXPECT_TRUE(csv->isEnabled());
  EXPECT_TRUE(tlm->isEnabled());
}

// Live alarms come in at the top of the list; the tab counts those not seen yet.
TEST_F(LiveReceptionTest, LiveAlarmsComeInAtTheTopOfTheList) {
  t.window.UseLimits(LimitsParseText("[Mission Counter]\nwarning = - .. 100\n", "l").table);
  ServeOnLoopback();
  SwitchOnAndAccept();
  auto* tabs = t.Find<QTabWidget>("SSTab1");
  const int page = tabs->indexOf(&t.window.Alarms()->Page());
  const AlarmTableModel& model = t.window.Alarms()->Page().Model();
  auto top = [&] {
    return model.index(0, 1).data().toString().toStdString() + " " +
           model.index(0, 4).data().toString().toStdString();
  };
  Send(Q(LiveFrame(7)) + Q(LiveFrame(200)) + Q(LiveFrame(8)));
  ASSERT_EQ(t.state.records.Count(), 3);
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(top(), "3 ok");
  EXPECT_EQ(tabs->tabText(page), "Alarms (2)");
  Send(Q(LiveFrame(300)));
  ASSERT_EQ(t.state.records.Count(), 4);
  EXPECT_EQ(top(), "4 warning");
  EXPECT_EQ(tabs->tabText(page), "Alarms (3)");
  tabs->setCurrentIndex(page);
  EXPECT_EQ(tabs->tabText(page), "Alarms");
}

// A capture that failed says why; past the record limit, the limit stays in view after the
// capture lines of the frames it refused.
TEST_F(LiveReceptionTest, TheStatusLineTellsAFailedCaptureAndTheRecordLimitLast) {
  const std::string name = "2022-08-22_VI0VEZ (ZAVAZ3).kss";
  live().SetCaptureFolder(t.folder.Path() / "missing");
  ServeOnLoopback();
  SwitchOnAndAccept();
  const samples::Bytes a = LiveFrame(7);
  Send(Q(a));
  ASSERT_EQ(t.state.records.Count(), 1);
  constexpr std::size_t kStamp = 10;  // the timestamp frame before each frame, no escapes
  EXPECT_EQ(Status(), std::to_string(kStamp + a.size()) + " bytes could not be added to " +
                          (t.folder.Path() / "missing" / name).string() +
                          ": No such file or directory");

  live().SetCaptureFolder(t.folder.Path());
  while (!t.state.records.Full()) t.state.records.Append();
  const samples::Bytes b = LiveFrame(8);
  Send(Q(a) + Q(b));
  const std::string daily = (t.folder.Path() / name).string();
  EXPECT_EQ(TempFolder::Read(daily).size(), 2 * kStamp + a.size() + b.size());
  EXPECT_EQ(Status(), kRecordLimitMessage);
  EXPECT_EQ(t.state.records.Count(), RecordStore::kMaxRecords);
}

// A server on loopback that gives each POST the same answer (a SiDS server's 201 by default) and
// keeps its head and body.
class LoopbackSidsServer : public QObject {
 public:
  explicit LoopbackSidsServer(
      QByteArray answer = "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\n{}")
      : answer_(std::move(answer)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* socket = server_.nextPendingConnection();
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
    });
  }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/api/telemetry/";
  }
  std::vector<std::string> bodies;
  std::vector<std::string> heads;  // in lower case

 private:
  void Read(QTcpSocket* socket) {
    pending_ += socket->readAll();
    for (;;) {
      const qsizetype end = pending_.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = pending_.left(end).toLower();
      const qsizetype at = head.indexOf("content-length:");
      const int length = at < 0 ? 0 : head.mid(at + 15).split('\r').front().trimmed().toInt();
      if (pending_.size() < end + 4 + length) return;
      bodies.push_back(pending_.mid(end + 4, length).toStdString());
      heads.push_back(head.toStdString());
      pending_.remove(0, end + 4 + length);
      socket->write(answer_);
    }
  }
  QByteArray answer_;
  QTcpServer server_;
  QByteArray pending_;
};

TEST_F(LiveReceptionTest, SharesEveryFrameWhileTheClientRunsWhenAsked) {
  StationSettings station = ConfigParse("SHARE=yes\nCALLSIGN=N0CALL\n").settings.station;
  live().SetSharing(station, "9.9", "");
  EXPECT_EQ(Status(), "Sharing is off: conf.ini lacks the station's latitude, longitude, NORAD ID");

  LoopbackSidsServer sids;
  station.latitude = 48.1351;
  station.longitude = 11.582;
  station.norad_id = 99999;
  station.sids_url = sids.Url();
  live().SetSharing(station, "9.9", "");
  ServeOnLoopback();
  SwitchOnAndAccept();
  const samples::Bytes short_frame{samples::kFend, 0x00, 0x01, 0x02, samples::kFend};
  Send(Q(LiveFrame(1)) + Q(short_frame) + Q(LiveFrame(2)));
  ASSERT_TRUE(WaitFor([&] { return sids.bodies.size() == 3; }, 5000));
  const std::string fields = "&locator=longLat&longitude=11.5820E&latitude=48.1351N&version=9.9";
  const std::string start = "noradID=99999&source=N0CALL&timestamp=2022-08-22T12%3A00%3A00.250Z";
  EXPECT_EQ(sids.bodies[0], start + "&frame=" + Hex(LiveFrame(1)) + fields);
  EXPECT_EQ(sids.bodies[1], start + "&frame=0102" + fields) << "no telemetry, shared all the same";
  EXPECT_EQ(sids.bodies[2], start + "&frame=" + Hex(LiveFrame(2)) + fields);
  ASSERT_TRUE(WaitFor([&] { return Status().starts_with("Sharing: "); }));
  EXPECT_TRUE(Status().find("last answer 201") != std::string::npos) << Status();
  ASSERT_NE(live().Uploader(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return live().Uploader()->Status().depth == 0; }));
  EXPECT_TRUE(std::filesystem::exists(t.folder.Path() / "sids-queue.txt"));
}

// With INFLUX_URL every record goes to InfluxDB's write API, in one request once the first has
// waited a second, with the token; a frame without telemetry makes no point.
TEST_F(LiveReceptionTest, PostsEveryRecordToInfluxDBWhenAsked) {
  live().SetInflux("localhost:8086/write?db=zavaz3", "", "9.9", "");
  EXPECT_EQ(Status(), "InfluxDB is off: conf.ini's INFLUX_URL is not an http:// or https:// URL");

  LoopbackSidsServer influx("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  const std::string url = influx.Url() + "write?db=zavaz3";
  live().SetInflux(url, "s3cret", "9.9", "");
  ServeOnLoopback();
  SwitchOnAndAccept();
  const samples::Bytes short_frame{samples::kFend, 0x00, 0x01, 0x02, samples::kFend};
  Send(Q(LiveFrame(1)) + Q(short_frame) + Q(LiveFrame(2)));
  ASSERT_TRUE(WaitFor([&] { return influx.bodies.size() == 1; }, 5000));
  const std::string& body = influx.bodies[0];
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 2) << body;
  EXPECT_TRUE(body.starts_with("zavaz3,source=modem,station=")) << body;
  EXPECT_NE(body.find(" 1661169600250000000\n"), std::string::npos) << body;
  EXPECT_NE(body.find(" 1661169600250000001\n"), std::string::npos) << "the second of its ms";
  EXPECT_NE(influx.heads[0].find("post /api/telemetry/write?db=zavaz3 http/1.1"),
            std::string::npos);
  EXPECT_NE(influx.heads[0].find("authorization: token s3cret"), std::string::npos);
  EXPECT_NE(influx.heads[0].find("content-type: text/plain; charset=utf-8"), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return Status().starts_with("InfluxDB: "); }));
  EXPECT_TRUE(Status().find("last answer 204") != std::string::npos) << Status();
  ASSERT_NE(live().Influx(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return live().Influx()->Status().depth == 0; }));
  EXPECT_TRUE(std::filesystem::exists(t.folder.Path() / "influx-queue.txt"));
}

// With limits, a record that changes an alarm level brings its zavaz3_alarm point along.
TEST_F(LiveReceptionTest, PostsTheAlarmChangesOfTheRecordsReceived) {
  t.window.UseLimits(LimitsParseText("[Mission Counter]\nwarning = - .. 100\n", "l").table);
  LoopbackSidsServer influx("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
  live().SetInflux(influx.Url() + "write?db=zavaz3", "", "9.9", "");
  ServeOnLoopback();
  SwitchOnAndAccept();
  Send(Q(LiveFrame(7)) + Q(LiveFrame(200)) + Q(LiveFrame(8)));
  ASSERT_TRUE(WaitFor([&] { return influx.bodies.size() == 1; }, 5000));
  const std::string& body = influx.bodies[0];
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 5) << body;
  EXPECT_NE(body.find("zavaz3_alarm,parameter=mission_counter,source=modem,station="),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("level=\"warning\",value=200,"), std::string::npos) << body;
  EXPECT_NE(body.find("level=\"ok\",value=8,"), std::string::npos) << body;
}

}  // namespace
}  // namespace zavaz3::testing
