// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Parameters.h"
#include "core/RecordTime.h"

namespace zavaz3 {

// Texts taken from frame bytes hold one char per byte (Latin-1); a byte 0 is a char 0.
struct TelemetryRecord {
  std::array<double, kParameterCount> values{};
  std::string timestamp;
  std::string source_call;
  std::string source_name;
  // The station that heard the frame, as a SatNOGS export names it (UTF-8); empty when its
  // source names none (a KISS capture, a modem).
  std::string observer;
};

// The source label of a record, as the panel shows it and the daily capture files are named:
// "<call> (<name>)".
inline std::string RecordSourceLabel(const TelemetryRecord& record) {
  std::string label = record.source_call;
  return label.append(" (").append(record.source_name).append(")");
}

// The raw field values of a frame, before their scale.
using RawValues = std::array<std::int32_t, kParameterCount>;

// Raw field value `raw` of parameter k as a record's value.
inline double ScaledValue(int k, std::int32_t raw) {
  const double scale = kParameters[k].scale;
  return scale == 1.0 ? raw : raw * scale;  // as the decoder has always computed it
}

// Records 1..Count() of the current run, up to Limit() of them. Slots are allocated as records
// arrive; a slot that was never written reads as an empty record. Setting the count to 0 keeps
// the slots' contents.
//
// A record takes 72 bytes: its time as a number (with the shape of its text), its source label
// as an index into the labels met so far, and the raw field values. A timestamp text that is no
// time, and values that are no whole multiple of their scale (never so in a decoded frame), are
// kept beside, so every record reads back exactly as it was written.
class RecordStore {
 public:
  static constexpr int kMaxRecords = 32767;  // the default limit: the count once travelled as a
                                             // 16-bit signed value
  static constexpr int kLargestLimit = 100'000'000;
  static constexpr int kNoLimit = std::numeric_limits<int>::max();  // "all"

  RecordStore();

  int Count() const { return count_; }
  int Limit() const { return limit_; }
  bool Full() const { return count_ >= limit_; }
  void ResetCount() {
    count_ = 0;
    generation_ = NewGeneration();
  }
  // Differs between stores and changes at every reset: what was read of records 1..Count()
  // before still holds while it stays the same.
  std::uint64_t Generation() const { return generation_; }
  // A limit below the count takes effect from the next reset.
  void SetLimit(int limit) { limit_ = limit; }

  // Slot n, whether or not it lies inside the count.
  TelemetryRecord Slot(int n) const;
  // The same into a record whose strings are reused (no allocation per record in a loop).
  void SlotRead(int n, TelemetryRecord& record) const;

  // Parameter k of slot n, as record.values[k]; all of them.
  double Value(int n, int k) const;
  void ValuesRead(int n, std::array<double, kParameterCount>& values) const;
  // The raw field values of slot n, which Value gives scaled; nullptr when the slot keeps its
  // values beside (no whole multiples of their scale) or does not exist.
  const RawValues* RawRead(int n) const;
  // The time of slot n's timestamp; nothing when its text is empty or no time.
  std::optional<std::int64_t> TimeMs(int n) const;
  // Appends slot n's timestamp text.
  void TimestampAppend(int n, std::string& text) const;

  // Raises the count by one and writes the record into its slot. Callers check Full() first.
  void Append(const TelemetryRecord& record = {});
  void AppendRaw(std::string_view timestamp, std::string_view source_call,
                 std::string_view source_name, const RawValues& raw,
                 std::string_view observer = {});

  // Bytes held, for the figures.
  std::size_t MemoryBytes() const;

 private:
  enum class TimeKind : std::uint8_t { Empty, Seconds, Millis, MillisUtc, Text };
  struct Packed {
    std::int64_t time;    // milliseconds since 1970 UTC; for Text an index into texts_
    std::uint32_t label;  // index into labels_: its call, name and observer
    TimeKind time_kind;   // zero-filled slots read as Empty
    std::uint8_t exact;   // 1: the values are in exact_values_
    std::uint16_t unused;
    RawValues raw;
  };
  static constexpr int kChunkShift = 16;
  static constexpr int kChunkSize = 1 << kChunkShift;
  struct FreeChunk {
    void operator()(Packed* p) const;
  };

  const Packed* Find(int n) const;
  Packed& Next();
  void TimeSet(Packed& slot, std::string_view timestamp);
  void TimeParse(Packed& slot, std::string_view timestamp);
  std::uint32_t LabelIndex(std::string_view call, std::string_view name, std::string_view observer);

  std::vector<std::unique_ptr<Packed, FreeChunk>> chunks_;
  int count_ = 0;
  static std::uint64_t NewGeneration();
  std::uint64_t generation_ = NewGeneration();
  int limit_ = kMaxRecords;
  struct Label {
    std::string call;
    std::string name;
    std::string observer;
  };
  // Each distinct "call, name, observer" once; labels_[0] is the empty one of a slot never
  // written.
  std::vector<Label> labels_;
  std::unordered_map<std::string, std::uint32_t> label_index_;
  std::uint32_t last_label_ = 0;
  std::string last_time_text_;
  std::pair<std::int64_t, TimeKind> last_time_{0, TimeKind::Empty};
  std::vector<std::string> texts_;  // timestamp texts that are no time, each once
  std::unordered_map<std::string, std::uint32_t> text_index_;
  std::unordered_map<int, std::array<double, kParameterCount>> exact_values_;
};

// The limit a setting names: "all" in any case, or a whole number 1..kLargestLimit; nothing
// for any other text.
std::optional<int> RecordLimitParse(std::string_view text);

}  // namespace zavaz3
