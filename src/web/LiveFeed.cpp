// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/LiveFeed.h"

#include <charconv>

#include "web/WebText.h"

namespace zavaz3 {

namespace {

std::string RunText(std::uint64_t run) {
  char text[24];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, run, 36);
  return std::string(text, end);
}

void EventAppend(std::string& text, std::string_view id, std::string_view name,
                 std::string_view data) {
  text.append("id: ").append(id).append("\nevent: ").append(name).append("\ndata: ");
  text.append(data).append("\n\n");
}

}  // namespace

LiveFeed::LiveFeed(LimitsTable limits, char decimal_separator, std::uint64_t run, std::size_t kept)
    : limits_(std::move(limits)),
      decimal_separator_(decimal_separator),
      run_(RunText(run)),
      kept_most_(std::max<std::size_t>(kept, 1)) {}

// The receiving side's calls come from one thread, the only one that changes state_: it reads
// state_ without the lock, and makes an event's copy of it before it takes the lock, which
// the server's thread takes too, for every client.
void LiveFeed::RecordAdd(const RecordView& record) {
  auto entry = std::make_shared<Entry>();
  entry->kind = Kind::Record;
  entry->state = state_;
  entry->state.record = record;
  entry->state.records = std::max(state_.records, record.number);
  std::unique_lock lock(mutex_);
  state_.record = record;
  state_.records = entry->state.records;
  Push(std::move(entry), lock);
}

void LiveFeed::AlarmAdd(const AlarmEvent& event, std::optional<std::int64_t> ms) {
  auto entry = std::make_shared<Entry>();
  entry->kind = Kind::Alarm;
  entry->alarm = event;
  entry->alarm_ms = ms;
  std::unique_lock lock(mutex_);
  Push(std::move(entry), lock);
}

void LiveFeed::FramesSet(std::int64_t frames, std::int64_t last_frame_ms) {
  const std::lock_guard lock(mutex_);
  state_.frames = frames;
  state_.last_frame_ms = last_frame_ms;
}

void LiveFeed::LinkSet(const FeedLink& link) {
  if (state_.link == link) return;
  auto entry = std::make_shared<Entry>();
  entry->kind = Kind::Link;
  entry->state = state_;
  entry->state.link = link;
  std::unique_lock lock(mutex_);
  state_.link = link;
  Push(std::move(entry), lock);
}

void LiveFeed::SharingSet(const FeedSharing& sharing) {
  const std::lock_guard lock(mutex_);
  state_.sharing = sharing;
}

void LiveFeed::WakeUse(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
  woken_ = false;
}

void LiveFeed::WakeDone() {
  const std::lock_guard lock(mutex_);
  woken_ = false;
}

// The server is woken under the lock, so that one that stops (WakeUse(nullptr)) is never woken
// after; the event that gives way is let go after it.
void LiveFeed::Push(std::shared_ptr<Entry> entry, std::unique_lock<std::mutex>& lock) {
  entry->number = ++last_number_;
  kept_.push_back(std::move(entry));
  std::shared_ptr<Entry> oldest;
  if (kept_.size() > kept_most_) {
    oldest = std::move(kept_.front());
    kept_.pop_front();
  }
  if (!woken_ && wake_) {
    woken_ = true;
    wake_();
  }
  lock.unlock();
}

std::string LiveFeed::LatestJson(std::int64_t now_ms) const {
  State state;
  {
    const std::lock_guard lock(mutex_);
    state = state_;
  }
  return LatestText(state, now_ms);
}

std::string LiveFeed::LatestText(const State& state, std::int64_t now_ms) const {
  nlohmann::json sharing = nullptr;
  if (state.sharing) {
    sharing = {{"depth", state.sharing->depth},
               {"last_answer", state.sharing->last_answer},
               {"last_shared", state.sharing->last_shared_ms
                                   ? nlohmann::json(IsoTimeText(*state.sharing->last_shared_ms))
                                   : nlohmann::json(nullptr)}};
  }
  const nlohmann::json json = {
      {"server_time", IsoTimeText(now_ms)},
      {"record", state.record ? RecordJson(*state.record, limits_, decimal_separator_)
                              : nlohmann::json(nullptr)},
      {"link",
       {{"name", state.link.name},
        {"connected", state.link.connected},
        {"state", state.link.state},
        {"reason", state.link.reason}}},
      {"frames", state.frames},
      {"records", state.records},
      {"last_frame", state.last_frame_ms ? nlohmann::json(IsoTimeText(*state.last_frame_ms))
                                         : nlohmann::json(nullptr)},
      {"sharing", std::move(sharing)}};
  // Texts from the radio are Latin-1 made UTF-8; a stray byte is replaced rather than thrown on.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string LiveFeed::IdText(std::uint64_t number) const {
  return run_ + "-" + std::to_string(number);
}

std::vector<LiveFeed::Event> LiveFeed::EventsAfter(std::uint64_t after, std::int64_t now_ms,
                                                   bool* complete, std::size_t most) {
  std::vector<std::shared_ptr<Entry>> entries;
  {
    const std::lock_guard lock(mutex_);
    // The kept events are numbered one after the other: the first after `after` is found by its
    // number.
    const std::uint64_t first = kept_.empty() ? last_number_ + 1 : kept_.front()->number;
    if (complete != nullptr) *complete = after + 1 >= first || after >= last_number_;
    if (after < last_number_) {
      const std::size_t from = after + 1 > first ? after + 1 - first : 0;
      const std::size_t to = from + std::min(most, kept_.size() - from);
      entries.assign(kept_.begin() + static_cast<std::ptrdiff_t>(from),
                     kept_.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  std::vector<Event> events;
  events.reserve(entries.size());
  for (const auto& entry : entries) {
    if (!entry->text) {
      entry->text = std::make_shared<const std::string>(TextOf(*entry, now_ms));
      entry->state = {};  // the text holds it now
    }
    events.push_back({entry->number, entry->text});
  }
  return events;
}

std::string LiveFeed::TextOf(Entry& entry, std::int64_t now_ms) const {
  std::string text;
  const std::string id = IdText(entry.number);
  switch (entry.kind) {
    case Kind::Record:
      EventAppend(text, id, "record", LatestText(entry.state, now_ms));
      break;
    case Kind::Link:
      EventAppend(text, id, "link", LatestText(entry.state, now_ms));
      break;
    case Kind::Alarm:
      EventAppend(text, id, "alarm",
                  AlarmJson(entry.alarm, entry.alarm_ms, limits_, decimal_separator_)
                      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      break;
  }
  return text;
}

std::uint64_t LiveFeed::LastNumber() const {
  const std::lock_guard lock(mutex_);
  return last_number_;
}

std::optional<std::uint64_t> LiveFeed::NumberOfId(std::string_view id) const {
  const std::size_t dash = id.rfind('-');
  if (dash == std::string_view::npos || id.substr(0, dash) != run_) return std::nullopt;
  std::uint64_t number = 0;
  const std::string_view digits = id.substr(dash + 1);
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  const std::lock_guard lock(mutex_);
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
  EventAppend(text, IdText(number), "latest", LatestText(state, now_ms));
  return {number, std::move(text)};
}

}  // namespace zavaz3
