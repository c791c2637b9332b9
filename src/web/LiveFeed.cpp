// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/LiveFeed.h"

#include <charconv>

#include "web/WebText.h"

namespace zavaz3 {

namespace {

// A record event's text is about 1.2 KB; one with alarms, a little more.
constexpr std::size_t kTextRoom = 1536;

// Twenty-four characters hold any 64-bit number in base 36 (at most 13 digits): run 36 is written
// "10".
std::string RunText(std::uint64_t run) {
  char text[24];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, run, 36);
  return std::string(text, end);
}

// "id: …\nevent: …\ndata: ", which the event's JSON and a blank line follow.
void EventBegin(std::string& text, std::string_view id, std::string_view name) {
  text.append("id: ").append(id).append("\nevent: ").append(name).append("\ndata: ");
}

}  // namespace

// At least one slot is kept, so the modulo in Next and EventsAfter never divides by zero; the kept
// events and their texts have the same number of slots.
LiveFeed::LiveFeed(LimitsTable limits, char decimal_separator, std::uint64_t run, std::size_t kept)
    : limits_(std::move(limits)),
      decimal_separator_(decimal_separator),
      run_(RunText(run)),
      kept_most_(std::max<std::size_t>(kept, 1)),
      kept_(kept_most_),
      texts_(kept_most_) {}

// The receiving side's calls come from one thread, the only one that changes state_; the
// server's thread reads it, and the kept events, under the lock. A slot's strings keep their room
// from one event to the next, so that keeping an event allocates nothing once the slots are warm.
void LiveFeed::RecordAdd(const RecordView& record) {
  const std::lock_guard lock(mutex_);
  state_.record = record;
  // The count takes the highest record number seen, so a record with a lower number does not lower
  // it.
  state_.records = std::max(state_.records, record.number);
  StatePush(Kind::Record);
}

void LiveFeed::AlarmAdd(const AlarmEvent& event, std::optional<std::int64_t> ms) {
  const std::lock_guard lock(mutex_);
  // The new alarm overwrites the oldest kept event.
  Entry& entry = Next();
  entry.kind = Kind::Alarm;
  entry.alarm = event;
  entry.alarm_ms = ms;
  Wake();
}

// No event is pushed; the counts show in the next state pushed or in LatestJson.
void LiveFeed::FramesSet(std::int64_t frames, std::int64_t last_frame_ms) {
  const std::lock_guard lock(mutex_);
  state_.frames = frames;
  state_.last_frame_ms = last_frame_ms;
}

void LiveFeed::LinkSet(const FeedLink& link) {
  // An unchanged link pushes no event.
  if (state_.link == link) return;
  const std::lock_guard lock(mutex_);
  state_.link = link;
  StatePush(Kind::Link);
}

void LiveFeed::SharingSet(const FeedQueue& sharing) {
  const std::lock_guard lock(mutex_);
  // The queue is only stored; QueuesTell decides whether it becomes an event.
  state_.sharing = sharing;
}

void LiveFeed::InfluxSet(const FeedQueue& influx) {
  const std::lock_guard lock(mutex_);
  state_.influx = influx;
}

void LiveFeed::QueuesTell() {
  const std::lock_guard lock(mutex_);
  // An event is pushed only when either queue differs from what the last pushed state told.
  if (state_.sharing != sharing_told_ || state_.influx != influx_told_) StatePush(Kind::Queues);
}

void LiveFeed::WakeUse(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  // Clearing woken_ lets the next event call the new callback at once.
  wake_ = std::move(wake);
  woken_ = false;
}

bool LiveFeed::WakeDone(std::uint64_t seen) {
  const std::lock_guard lock(mutex_);
  // Events newer than those the server has seen keep woken_ set and answer false, so the server
  // reads again rather than wait for a wake that will not come.
  if (last_number_ > seen) return false;
  woken_ = false;
  return true;
}

LiveFeed::Entry& LiveFeed::Next() {
  // The number rises before use, so the first event is 1; with four slots, event 5 lands in slot
  // 1, over event 1.
  Entry& entry = kept_[++last_number_ % kept_.size()];
  entry.number = last_number_;
  return entry;
}

void LiveFeed::StatePush(Kind kind) {
  Entry& entry = Next();
  entry.kind = kind;
  entry.state = state_;
  // Remembering the queues told lets QueuesTell skip unchanged ones.
  sharing_told_ = state_.sharing;
  influx_told_ = state_.influx;
  Wake();
}

// The server is woken under the lock, so that one that stops (WakeUse(nullptr)) is never woken
// after.
void LiveFeed::Wake() {
  // One wake per round: further events call nothing until WakeDone clears woken_.
  if (!woken_ && wake_) {
    woken_ = true;
    wake_();
  }
}

std::string LiveFeed::LatestJson(std::int64_t now_ms) const {
  State state;
  {
    const std::lock_guard lock(mutex_);
    // The state is copied under the lock and written out after releasing it.
    state = state_;
  }
  std::string text;
  LatestAppend(text, state, now_ms);
  return text;
}

// Written as text rather than built as a document: it is made for every record.
void LiveFeed::LatestAppend(std::string& text, const State& state, std::int64_t now_ms) const {
  JsonFields latest(text);
  latest.Time("server_time", now_ms);
  if (state.record) {
    RecordJsonAppend(latest.Key("record"), *state.record, limits_, decimal_separator_);
  } else {
    latest.Key("record").append("null");
  }
  {
    JsonFields link(latest.Key("link"));
    link.String("name", state.link.name)
        .Bool("connected", state.link.connected)
        .String("state", state.link.state)
        .String("reason", state.link.reason);
  }
  latest.Integer("frames", state.frames)
      .Integer("records", state.records)
      .Time("last_frame", state.last_frame_ms);
  const auto queue = [&latest](std::string_view key, std::string_view last_key,
                               const std::optional<FeedQueue>& shown) {
    // A queue never set is written as null.
    if (!shown) {
      latest.Key(key).append("null");
      return;
    }
    JsonFields fields(latest.Key(key));
    fields.Integer("depth", shown->depth)
        .String("last_answer", shown->last_answer)
        .Time(last_key, shown->last_sent_ms);
  };
  queue("sharing", "last_shared", state.sharing);
  queue("influx", "last_written", state.influx);
}

std::string LiveFeed::IdText(std::uint64_t number) const {
  return run_ + "-" + std::to_string(number);
}

std::vector<LiveFeed::Event> LiveFeed::EventsAfter(std::uint64_t after, std::int64_t now_ms,
                                                   bool* complete, std::size_t most) {
  std::uint64_t last = 0;
  {
    const std::lock_guard lock(mutex_);
    last = last_number_;
  }
  // The kept events are numbered one after the other, the first found from the last.
  const std::uint64_t first = last >= kept_.size() ? last - kept_.size() + 1 : 1;
  // With four kept and last 10, the first kept is 7: after 5 is not whole, since event 6 is gone,
  // and the events start at 7.
  bool whole = after + 1 >= first || after >= last;
  std::vector<Event> events;
  if (after < last && most > 0) {
    const std::uint64_t from = std::max(after + 1, first);
    // At most `most` events are returned: most 2 from 7 gives 7 and 8.
    const std::uint64_t to = from + std::min<std::uint64_t>(most - 1, last - from);
    events.reserve(to - from + 1);
    for (std::uint64_t number = from; number <= to; ++number) {
      // Each event's text is made once and kept by number, then shared by every caller until its
      // slot is reused.
      Text& made = texts_[number % texts_.size()];
      if (made.number != number) {
        {
          const std::lock_guard lock(mutex_);
          const Entry& entry = kept_[number % kept_.size()];
          if (entry.number != number) {
            whole = false;  // let go meanwhile, for events that came after
            break;
          }
          // The entry is copied under the lock, so its text is made without holding it.
          making_ = entry;
        }
        made = {number, std::make_shared<const std::string>(TextOf(making_, now_ms))};
      }
      events.push_back({number, made.text});
    }
  }
  if (complete != nullptr) *complete = whole;
  return events;
}

std::string LiveFeed::TextOf(const Entry& entry, std::int64_t now_ms) const {
  std::string text;
  text.reserve(kTextRoom);
  const std::string id = IdText(entry.number);
  switch (entry.kind) {
    case Kind::Record:
      EventBegin(text, id, "record");
      LatestAppend(text, entry.state, now_ms);
      break;
    case Kind::Link:
      EventBegin(text, id, "link");
      LatestAppend(text, entry.state, now_ms);
      break;
    case Kind::Queues:
      EventBegin(text, id, "queues");
      LatestAppend(text, entry.state, now_ms);
      break;
    case Kind::Alarm:
      EventBegin(text, id, "alarm");
      text.append(AlarmJson(entry.alarm, entry.alarm_ms, limits_, decimal_separator_)
                      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      break;
  }
  // The blank line ends the event in the server-sent events format.
  return text.append("\n\n");
}

std::uint64_t LiveFeed::LastNumber() const {
  const std::lock_guard lock(mutex_);
  return last_number_;
}

std::optional<std::uint64_t> LiveFeed::NumberOfId(std::string_view id) const {
  const std::size_t dash = id.rfind('-');
  // The last dash splits the id, so the run's text is compared whole; an id from another run gives
  // nothing.
  if (dash == std::string_view::npos || id.substr(0, dash) != run_) return std::nullopt;
  std::uint64_t number = 0;
  const std::string_view digits = id.substr(dash + 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Every character after the dash must be a digit: "x-12a" is refused.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  const std::lock_guard lock(mutex_);
  // A number not yet given out is refused.
  if (number > last_number_) return std::nullopt;
  return number;
}

std::pair<std::uint64_t, std::string> LiveFeed::LatestEvent(std::int64_t now_ms) const {
  State state;
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(mutex_);
    state = state_;
    number = last_number_;
  }
  std::string text;
  text.reserve(kTextRoom);
  // The latest event carries the last number's id, so a client resuming from it is sent only what
  // came after.
  EventBegin(text, IdText(number), "latest");
  LatestAppend(text, state, now_ms);
  return {number, std::move(text.append("\n\n"))};
}

}  // namespace zavaz3
