// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command/ServiceStatus.h"

#include <cstdio>
#include <utility>

namespace zavaz3 {

namespace {

// "HH:MM:SS UTC" of a moment.
std::string UtcTimeOfDay(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  // floor<days> gives the midnight of the moment's day, so the difference is the time of day:
  // 12:03:04.9 floors to 43384 s after midnight, shown as "12:03:04 UTC".
  const auto since_midnight = floor<seconds>(moment) - floor<days>(moment);
  const hh_mm_ss<seconds> t(since_midnight);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d UTC", static_cast<int>(t.hours().count()),
                static_cast<int>(t.minutes().count()), static_cast<int>(t.seconds().count()));
  return text;
}

}  // namespace

std::string ServiceStatusText(const ServiceStatus& status) {
  // `polled` decides the first word before `connected` is looked at.
  std::string text = status.polled      ? "polling "
                     : status.connected ? "connected to "
                                        : "not connected to ";
  // One line: a line break would start another assignment of the message.
  for (const char c : status.link) text.push_back(c == '\n' || c == '\r' ? ' ' : c);
  // For a polled source `connected` means the last poll completed, so a completed poll with
  // `connected` false means the polls after it failed.
  if (status.polled && status.last_poll) {
    text.append("; last complete poll ").append(UtcTimeOfDay(*status.last_poll));
    if (!status.connected) text.append(", later ones failed");
  } else if (status.polled) {
    text.append("; no complete poll yet");
  }
  text.append("; ").append(std::to_string(status.frames));
  // Only exactly 1 is singular; 0 gives "0 frames".
  text.append(status.frames == 1 ? " frame" : " frames");
  if (status.last_frame) text.append("; last ").append(UtcTimeOfDay(*status.last_frame));
  if (status.sharing_queue) {
    text.append("; sharing queue ").append(std::to_string(*status.sharing_queue));
  }
  if (status.influx_queue) {
    text.append("; InfluxDB queue ").append(std::to_string(*status.influx_queue));
  }
  return text;
}

ServiceNotifier::ServiceNotifier(Send send, std::ostream& err)
    : send_(std::move(send)), err_(err) {}

void ServiceNotifier::Ready() {
  // Later calls do nothing, so READY=1 goes out once per notifier.
  if (ready_) return;
  ready_ = true;
  Message("READY=1");
}

void ServiceNotifier::Watchdog() {
  Message("WATCHDOG=1");
}

void ServiceNotifier::Stopping() {
  Message("STOPPING=1");
}

std::optional<std::chrono::milliseconds> ServiceNotifier::Status(const std::string& text,
                                                                 Clock::time_point now) {
  // Before Ready() nothing is sent, and text equal to the last one sent needs no wait.
  if (!ready_ || status_sent_ == text) return std::nullopt;
  // A status sent at t and a new text at t+300 ms returns 700 ms; ceil rounds up, so a retry after
  // that wait is never early. The text is not kept, so the caller must ask again with the text as
  // it is then.
  if (status_sent_ && now - status_sent_at_ < kStatusPause) {
    return std::chrono::ceil<std::chrono::milliseconds>(kStatusPause - (now - status_sent_at_));
  }
  Message("STATUS=" + text);
  status_sent_ = text;
  status_sent_at_ = now;
  return std::nullopt;
}

void ServiceNotifier::Message(std::string_view message) {
  const std::optional<std::string> failure = send_(message);
  // Every message is still tried, but only the first failure is written; a later success does not
  // rearm the report.
  if (!failure || failure_told_) return;
  failure_told_ = true;
  err_ << "zavaz3: cannot tell the service manager how the receiver is: " << *failure << "\n";
}

}  // namespace zavaz3
