// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/RecordStore.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zavaz3 {

namespace {

// The raw value that gives exactly `value` for parameter k.
std::optional<std::int32_t> RawOf(int k, double value) {
  // The quotient is rounded to the nearest whole raw value and then scaled back to check that it
  // gives the value exactly. With scale 1.0, a value of 3.0 gives raw 3, while 3.5 rounds to 4,
  // which scales back to 4.0, so it gives nothing.
  const double raw = std::nearbyint(value / kParameters[k].scale);
  // Written in negated form so that NaN fails as well as any value outside int32. The cast below
  // happens only after this check.
  if (!(raw >= -2147483648.0 && raw <= 2147483647.0)) return std::nullopt;
  const auto whole = static_cast<std::int32_t>(raw);
  // Compared bit for bit rather than with ==, so -0.0 (which equals 0.0) counts as not whole. It
  // is then kept beside the record and reads back with its sign.
  if (std::bit_cast<std::uint64_t>(ScaledValue(k, whole)) != std::bit_cast<std::uint64_t>(value)) {
    return std::nullopt;
  }
  return whole;
}

// Copies n bytes, at most 8, into the low bytes of a zeroed word. The result is only ever compared
// for equality, so byte order does not matter.
std::uint64_t Load(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}

// a == b without a library call for the short texts of a record: its labels are 6 chars and its
// timestamp 19 to 27. The last eight chars are compared first, as the timestamps of consecutive
// frames differ there.
bool SameText(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  // Below four chars a 4-byte load would read past the text.
  if (n < 4) return a == b;
  // The two 4-byte windows overlap and together cover all n chars. With n = 6 they cover chars
  // 0..3 and 2..5.
  if (n <= 8) {
    return Load(a.data(), 4) == Load(b.data(), 4) &&
           Load(a.data() + n - 4, 4) == Load(b.data() + n - 4, 4);
  }
  // The last eight chars are checked first. The loop then covers whole blocks from the start while
  // a block ends before n, and this tail block covers what remains. With n = 19 the blocks are
  // 0..7, 8..15 and 11..18.
  if (Load(a.data() + n - 8, 8) != Load(b.data() + n - 8, 8)) return false;
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (Load(a.data() + i, 8) != Load(b.data() + i, 8)) return false;
  }
  return true;
}

// The length prefixes keep keys apart: ("ab","c") gives "2:ab1:c" and ("a","bc") gives "1:a2:bc".
// The observer ends the key, so it needs no prefix.
std::string LabelKey(std::string_view call, std::string_view name, std::string_view observer) {
  std::string key = std::to_string(call.size());
  key.append(":").append(call).append(std::to_string(name.size())).append(":").append(name);
  return key.append(observer);
}

}  // namespace

// A single counter shared by all stores in the process, so no two stores or resets get the same
// generation; the first value is 1.
std::uint64_t RecordStore::NewGeneration() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

// Chunks come from calloc in Next, so they are released with free.
void RecordStore::FreeChunk::operator()(Packed* p) const {
  std::free(p);
}

// Label 0 is the empty label that zero-filled slots point to. Its key is registered so that an
// all-empty label reuses index 0.
RecordStore::RecordStore() {
  labels_.emplace_back();
  label_index_.emplace(LabelKey({}, {}, {}), 0);
}

// Record n sits in chunk (n-1) >> 16 at offset (n-1) & 65535, so n = 65537 is chunk 1, offset 0.
// Any slot of an allocated chunk is returned, even past the count.
const RecordStore::Packed* RecordStore::Find(int n) const {
  if (n < 1) return nullptr;
  const auto chunk = static_cast<std::size_t>((n - 1) >> kChunkShift);
  if (chunk >= chunks_.size()) return nullptr;
  return chunks_[chunk].get() + ((n - 1) & (kChunkSize - 1));
}

// The count is raised before the slot is located. A new chunk is allocated only when the slot
// falls beyond the existing ones; after ResetCount old slots are overwritten.
RecordStore::Packed& RecordStore::Next() {
  ++count_;
  const auto chunk = static_cast<std::size_t>((count_ - 1) >> kChunkShift);
  if (chunk >= chunks_.size()) {
    // Zero-filled pages from the system: a slot reads as empty, and memory is touched only as
    // records arrive. Chunks never move, so growing copies nothing.
    void* memory = std::calloc(kChunkSize, sizeof(Packed));
    if (memory == nullptr) throw std::bad_alloc();
    chunks_.emplace_back(static_cast<Packed*>(memory));
  }
  return chunks_[chunk].get()[(count_ - 1) & (kChunkSize - 1)];
}

// The last text and its parsed result are cached, so a repeated timestamp skips parsing.
void RecordStore::TimeSet(Packed& slot, std::string_view timestamp) {
  // Frames after one timestamp frame share its text.
  if (SameText(timestamp, last_time_text_)) {
    slot.time = last_time_.first;
    slot.time_kind = last_time_.second;
    return;
  }
  TimeParse(slot, timestamp);
  last_time_text_.assign(timestamp);
  last_time_ = {slot.time, slot.time_kind};
}

void RecordStore::TimeParse(Packed& slot, std::string_view timestamp) {
  if (timestamp.empty()) {
    slot.time_kind = TimeKind::Empty;
    slot.time = 0;
  } else if (const std::optional<RecordTime> time = RecordTimeParse(timestamp)) {
    slot.time = time->ms;
    // The TimeShape enumerators are one below Seconds, Millis and MillisUtc in TimeKind, whose
    // first enumerator is Empty.
    slot.time_kind = static_cast<TimeKind>(static_cast<int>(time->shape) + 1);
  } else {
    // For a text that is no time, time holds its index in texts_, and each distinct text is stored
    // once.
    auto [at, added] =
        text_index_.try_emplace(std::string(timestamp), static_cast<std::uint32_t>(texts_.size()));
    if (added) texts_.emplace_back(timestamp);
    slot.time = at->second;
    slot.time_kind = TimeKind::Text;
  }
}

std::uint32_t RecordStore::LabelIndex(std::string_view call, std::string_view name,
                                      std::string_view observer) {
  // Records of one file mostly share their label.
  const Label& last = labels_[last_label_];
  // observer is compared with ==, as it holds UTF-8 text of any length rather than the short frame
  // texts SameText is made for.
  if (SameText(last.call, call) && SameText(last.name, name) && last.observer == observer) {
    return last_label_;
  }
  auto [at, added] = label_index_.try_emplace(LabelKey(call, name, observer),
                                              static_cast<std::uint32_t>(labels_.size()));
  if (added) labels_.push_back({std::string(call), std::string(name), std::string(observer)});
  last_label_ = at->second;
  return last_label_;
}

void RecordStore::AppendRaw(std::string_view timestamp, std::string_view source_call,
                            std::string_view source_name, const RawValues& raw,
                            std::string_view observer) {
  Packed& slot = Next();
  TimeSet(slot, timestamp);
  slot.label = LabelIndex(source_call, source_name, observer);
  // A reused slot may still hold exact values from before a reset. Its map entry is keyed by the
  // record number, which is count_ here, and must go.
  if (slot.exact) exact_values_.erase(count_);
  slot.exact = 0;
  slot.raw = raw;
}

void RecordStore::Append(const TelemetryRecord& record) {
  RawValues raw{};
  bool whole = true;
  // The loop stops at the first value that is no whole multiple. The remaining raw entries are
  // left at 0 and are never read, since exact is then set.
  for (int k = 0; k < kParameterCount && whole; ++k) {
    const std::optional<std::int32_t> r = RawOf(k, record.values[k]);
    whole = r.has_value();
    raw[k] = r.value_or(0);
  }
  AppendRaw(record.timestamp, record.source_call, record.source_name, raw, record.observer);
  if (whole) return;
  // This is the slot that Next just located for record count_. AppendRaw cleared its exact flag.
  Packed& slot = chunks_[(count_ - 1) >> kChunkShift].get()[(count_ - 1) & (kChunkSize - 1)];
  slot.exact = 1;
  exact_values_[count_] = record.values;
}

TelemetryRecord RecordStore::Slot(int n) const {
  TelemetryRecord record;
  SlotRead(n, record);
  return record;
}

void RecordStore::SlotRead(int n, TelemetryRecord& record) const {
  const Packed* slot = Find(n);
  record.timestamp.clear();
  if (slot == nullptr) {
    record.values.fill(0);
    record.source_call.clear();
    record.source_name.clear();
    record.observer.clear();
    return;
  }
  // The timestamp is cleared above because TimestampAppend only appends.
  TimestampAppend(n, record.timestamp);
  const Label& label = labels_[slot->label];
  record.source_call.assign(label.call);
  record.source_name.assign(label.name);
  record.observer.assign(label.observer);
  if (slot->exact) {
    record.values = exact_values_.at(n);
    return;
  }
  for (int k = 0; k < kParameterCount; ++k) record.values[k] = ScaledValue(k, slot->raw[k]);
}

double RecordStore::Value(int n, int k) const {
  const Packed* slot = Find(n);
  if (slot == nullptr) return 0;
  if (slot->exact) return exact_values_.at(n)[k];
  return ScaledValue(k, slot->raw[k]);
}

void RecordStore::ValuesRead(int n, std::array<double, kParameterCount>& values) const {
  const Packed* slot = Find(n);
  if (slot == nullptr) {
    values.fill(0);
  } else if (slot->exact) {
    values = exact_values_.at(n);
  } else {
    for (int k = 0; k < kParameterCount; ++k) values[k] = ScaledValue(k, slot->raw[k]);
  }
}

const RawValues* RecordStore::RawRead(int n) const {
  const Packed* slot = Find(n);
  return slot == nullptr || slot->exact ? nullptr : &slot->raw;
}

std::optional<std::int64_t> RecordStore::TimeMs(int n) const {
  const Packed* slot = Find(n);
  if (slot == nullptr || slot->time_kind == TimeKind::Empty || slot->time_kind == TimeKind::Text) {
    return std::nullopt;
  }
  return slot->time;
}

void RecordStore::TimestampAppend(int n, std::string& text) const {
  const Packed* slot = Find(n);
  if (slot == nullptr) return;
  switch (slot->time_kind) {
    case TimeKind::Empty:
      return;
    case TimeKind::Text:
      text.append(texts_[static_cast<std::size_t>(slot->time)]);
      return;
    case TimeKind::Seconds:
    case TimeKind::Millis:
    case TimeKind::MillisUtc:
      // This reverses the +1 mapping made in TimeParse.
      RecordTimeAppend(text,
                       {slot->time, static_cast<TimeShape>(static_cast<int>(slot->time_kind) - 1)});
      return;
  }
}

std::size_t RecordStore::MemoryBytes() const {
  // Whole chunks are counted, filled or not. Strings count their sizes, not their capacities.
  std::size_t bytes = chunks_.size() * kChunkSize * sizeof(Packed);
  for (const Label& label : labels_) {
    bytes += sizeof label + label.call.size() + label.name.size() + label.observer.size();
  }
  for (const std::string& text : texts_) bytes += sizeof text + text.size();
  return bytes + exact_values_.size() * (sizeof(int) + sizeof(std::array<double, kParameterCount>));
}

std::optional<int> RecordLimitParse(std::string_view text) {
  // OR-ing with 0x20 folds ASCII capitals, so "ALL" and "All" are accepted too.
  if (text.size() == 3 && (text[0] | 0x20) == 'a' && (text[1] | 0x20) == 'l' &&
      (text[2] | 0x20) == 'l') {
    return RecordStore::kNoLimit;
  }
  // At most nine digits keeps n at or below 999,999,999, which fits an int without overflow.
  // Leading zeros pass, so "007" gives 7, and "0" fails the range check below.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > RecordStore::kLargestLimit) return std::nullopt;
  return n;
}

}  // namespace zavaz3
