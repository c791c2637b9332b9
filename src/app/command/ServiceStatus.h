// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zavaz3 {

// How a receiver is, as the service manager shows it ("systemctl status"): one line made from
// these fields, so that a new one joins without touching the others.
struct ServiceStatus {
  std::string link;  // the server or device received from
  bool connected = false;
  std::int64_t frames = 0;  // decoded in this run
  std::optional<std::chrono::system_clock::time_point> last_frame;
  std::optional<std::size_t> sharing_queue;  // records waiting to be shared, where that is done
  std::optional<std::size_t> influx_queue;   // records waiting for InfluxDB, where it is written
  // A source that is polled instead of a link (SatNOGS DB): `connected` says whether its last
  // poll completed, `last_poll` when the last one that completed ended.
  bool polled = false;
  std::optional<std::chrono::system_clock::time_point> last_poll;
};

// "connected to localhost:8001; 1234 frames; last 12:03:04 UTC", "not connected to
// /dev/ttyUSB0; 0 frames"; "; sharing queue N" and "; InfluxDB queue N" at the end where there
// are those queues. A polled
// source: "polling SatNOGS DB, NORAD 99999; last complete poll 12:03:04 UTC; 5 frames; ...",
// with ", later ones failed" after its time, or "no complete poll yet".
std::string ServiceStatusText(const ServiceStatus& status);

// What a receiver tells the service manager, through `send` (one message a call; the reason when
// it could not be sent): READY=1 once, WATCHDOG=1 whenever asked, STATUS= when the text changes
// but at most once a second, and STOPPING=1. The first failure to send is told on `err`.
class ServiceNotifier {
 public:
  using Send = std::function<std::optional<std::string>(std::string_view)>;
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kStatusPause{1000};

  ServiceNotifier(Send send, std::ostream& err);

  void Ready();
  void Watchdog();
  void Stopping();
  // Sends the text when it differs from the last one sent, unless one went out less than
  // kStatusPause ago: then returns how long until it may, to be asked again then. Nothing is
  // sent before Ready().
  std::optional<std::chrono::milliseconds> Status(const std::string& text, Clock::time_point now);

 private:
  void Message(std::string_view message);

  Send send_;
  std::ostream& err_;
  bool ready_ = false;
  bool failure_told_ = false;
  std::optional<std::string> status_sent_;
  Clock::time_point status_sent_at_;
};

}  // namespace zavaz3
