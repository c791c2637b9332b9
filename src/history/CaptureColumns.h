// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/Parameters.h"
#include "core/RecordStore.h"
#include "core/SessionState.h"
#include "sources/KissStream.h"

namespace zavaz3 {

// The time of a record that has none: a frame before the first timestamp frame of its capture, or
// after a timestamp that names no time.
inline constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();

// The records of one KISS capture as columns, the time of each and the raw value of each
// parameter: the records a load of that capture alone gives (FileLoad), with the same times
// (RecordStore::TimeMs) and values (RecordStore::Value), in 38 bytes a record instead of a
// store's 72 and several times faster, as no text is made of a frame or its time. The capture is
// fed in pieces, each going on from the pieces before, so that a capture that grows is read
// again from where it was left.
class CaptureColumns {
 public:
  CaptureColumns() = default;

  void Feed(std::span<const std::uint8_t> piece);
  // Appends a record read otherwise (a line of a SatNOGS export): its time, kNoTime for none,
  // and its raw values.
  void Append(std::int64_t time_ms, const RawValues& raw);

  std::size_t Count() const { return times_.size(); }
  // Each record's time, kNoTime where it has none.
  const std::vector<std::int64_t>& Times() const { return times_; }
  std::int32_t Raw(std::size_t i, int k) const;
  double Value(std::size_t i, int k) const { return ScaledValue(k, Raw(i, k)); }
  // The values of a parameter of one or two bytes (the raw value's low 16 bits; a signed field
  // reads them back as std::int16_t), and those of a wider one.
  const std::vector<std::uint16_t>& Narrow(int k) const { return narrow_[k]; }
  const std::vector<std::int32_t>& Wide(int k) const { return wide_[k]; }

  // Whether the times never go back: the records without a time then come first, and a range of
  // times is found by halving.
  bool InTimeOrder() const { return in_order_; }
  // The least and the greatest time of a record; kNoTime while no record has a time.
  std::int64_t Earliest() const { return earliest_; }
  std::int64_t Latest() const { return latest_; }

  // Makes room for the records of a capture of `bytes` bytes in all, at the rate of records to
  // bytes of what was fed so far: the columns then grow without copies.
  void Expect(std::int64_t bytes);
  // Gives back the room kept for records to come, where it is more than a little.
  void ShrinkToFit();
  std::size_t MemoryBytes() const;

 private:
  void FrameTake(std::span<const std::uint8_t> frame);
  void TimestampTake(std::span<const std::uint8_t> frame);

  std::int64_t fed_ = 0;
  bool started_ = false;  // a FEND was met: the bytes before the first are no frame
  KissStreamState stream_;
  std::int64_t time_ = kNoTime;  // of the last timestamp frame
  std::vector<std::uint8_t> unescaped_;
  std::string text_;  // scratch: a frame's hex text, a timestamp text

  std::vector<std::int64_t> times_;
  std::array<std::vector<std::uint16_t>, kParameterCount> narrow_;
  std::array<std::vector<std::int32_t>, kParameterCount> wide_;
  bool in_order_ = true;
  std::int64_t earliest_ = kNoTime;
  std::int64_t latest_ = kNoTime;
};

}  // namespace zavaz3
