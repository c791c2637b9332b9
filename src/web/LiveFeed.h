// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "limits/Limits.h"
#include "web/WebJson.h"

namespace zavaz3 {

// The live link as the page shows it.
struct FeedLink {
  std::string name;  // "localhost:8001", "/dev/ttyUSB0"
  bool connected = false;
  std::string state;   // the window's words: "Connected", "Connecting", "Error"…
  std::string reason;  // why the last connection ended; empty when the state says it all
  bool operator==(const FeedLink&) const = default;
};

// A queue of what goes out (the sharing, InfluxDB's points) as the page shows it.
struct FeedQueue {
  std::int64_t depth = 0;
  std::string last_answer;
  std::optional<std::int64_t> last_sent_ms;
  bool operator==(const FeedQueue&) const = default;
};

// What a receiving run tells its page: the newest record, the link, the counters and the alarms;
// and the events the page follows. The receiving side hands over plain values, copied under a
// short lock into slots made at the start, so that it neither allocates nor frees for the page
// and never waits for a client: the server's thread makes every text (JSON, events) itself, once
// per event for all its clients, and alone holds and lets go of those texts.
//
// Events are numbered within a run; the last `kept` stay, shared by every client: each reads
// them at its own pace, and one that falls further behind is cut off (its browser reconnects).
// So memory does not grow with the clients nor with a burst. Their ids ("<run>-<n>") carry the
// run, so that a browser that comes back to a program started again is not taken for one that
// missed a few events.
class LiveFeed {
 public:
  // A burst of a few thousand frames, each event about a kilobyte.
  static constexpr std::size_t kKept = 8192;

  // `run` tells this run's events from those of another (the start time, say).
  LiveFeed(LimitsTable limits, char decimal_separator, std::uint64_t run, std::size_t kept = kKept);
  LiveFeed(const LiveFeed&) = delete;
  LiveFeed& operator=(const LiveFeed&) = delete;

  // The receiving side.
  void RecordAdd(const RecordView& record);
  void AlarmAdd(const AlarmEvent& event, std::optional<std::int64_t> ms);
  // Frames used since the start and the time the last arrived.
  void FramesSet(std::int64_t frames, std::int64_t last_frame_ms);
  // An event when it changed.
  void LinkSet(const FeedLink& link);
  // Show in the next answer and event.
  void SharingSet(const FeedQueue& sharing);
  void InfluxSet(const FeedQueue& influx);
  // An event ("queues") when the queues differ from those the last event carried: for a change
  // that no record brings, an answer of the server they go to.
  void QueuesTell();

  // The server's side. `wake` is called (on the receiving thread) when an event comes and the
  // server is not woken already; it must only post a task that reads the events. The server
  // stays woken, and reads again on its own while events come, until WakeDone finds none after
  // the last it read (`seen`): then true, and the next event wakes it. So a burst wakes it
  // once, not once per record.
  void WakeUse(std::function<void()> wake);
  bool WakeDone(std::uint64_t seen);
  std::string LatestJson(std::int64_t now_ms) const;

  struct Event {
    std::uint64_t number;
    std::shared_ptr<const std::string> text;  // "id: …\nevent: …\ndata: …\n\n"
  };
  // The events after `after` (0: all kept), at most `most` of them, their texts made with
  // `now_ms` as the server's time. `complete` is false when some after `after` are no longer
  // kept. Called by the server's thread only.
  std::vector<Event> EventsAfter(std::uint64_t after, std::int64_t now_ms, bool* complete = nullptr,
                                 std::size_t most = std::numeric_limits<std::size_t>::max());
  std::uint64_t LastNumber() const;
  // The event number a browser's Last-Event-ID names in this run; nothing for another run's or
  // no id.
  std::optional<std::uint64_t> NumberOfId(std::string_view id) const;
  // The first event for a new client: "latest", with the latest JSON, under the newest id; and
  // that id's number, after which the client's events go on.
  std::pair<std::uint64_t, std::string> LatestEvent(std::int64_t now_ms) const;

  const LimitsTable& Limits() const { return limits_; }
  char DecimalSeparator() const { return decimal_separator_; }

 private:
  struct State {
    std::optional<RecordView> record;
    FeedLink link;
    std::int64_t frames = 0;
    std::int64_t records = 0;
    std::optional<std::int64_t> last_frame_ms;
    std::optional<FeedQueue> sharing;
    std::optional<FeedQueue> influx;
  };
  enum class Kind : std::uint8_t { Record, Link, Alarm, Queues };
  struct Entry {
    std::uint64_t number = 0;
    Kind kind = Kind::Record;
    State state;  // Record, Link, Queues
    AlarmEvent alarm;
    std::optional<std::int64_t> alarm_ms;
  };
  std::string TextOf(const Entry& entry, std::int64_t now_ms) const;

  // The slot of the next event, numbered; under the lock.
  Entry& Next();
  // Keeps the state in the next event, of that kind, and wakes the server; under the lock.
  void StatePush(Kind kind);
  // Wakes the server for the event just kept, unless it is woken; under the lock.
  void Wake();
  void LatestAppend(std::string& text, const State& state, std::int64_t now_ms) const;
  std::string IdText(std::uint64_t number) const;

  const LimitsTable limits_;
  const char decimal_separator_;
  const std::string run_;
  const std::size_t kept_most_;
  mutable std::mutex mutex_;
  State state_;
  std::vector<Entry> kept_;  // event n at n % size
  std::uint64_t last_number_ = 0;
  std::function<void()> wake_;
  bool woken_ = false;  // the server was woken and has not found itself idle since
  // The queues the last event that carries the state carried.
  std::optional<FeedQueue> sharing_told_;
  std::optional<FeedQueue> influx_told_;

  // The server's thread's: the texts of the kept events, made once each, and its copy of the
  // event whose text it makes.
  struct Text {
    std::uint64_t number = 0;
    std::shared_ptr<const std::string> text;
  };
  std::vector<Text> texts_;  // event n's at n % size
  Entry making_;
};

}  // namespace zavaz3
