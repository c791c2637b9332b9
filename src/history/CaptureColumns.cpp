// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/CaptureColumns.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/RecordTime.h"
#include "core/TelemetryDecoder.h"
#include "sources/Kiss.h"

namespace zavaz3 {

namespace {

constexpr std::size_t kNumericTimestampLength = 9;  // command byte and 8 bytes of milliseconds
// The last second a timestamp text can name: 9999-12-31 23:59:59.
constexpr double kLastSecond = 253402300799.0;

constexpr bool WideField(int k) {
  return FieldWidth(kParameters[k].reader) > 2;
}

constexpr bool SignedField(int k) {
  return kParameters[k].reader == FieldReader::S8 || kParameters[k].reader == FieldReader::S16BE;
}

// The time a numeric timestamp frame gives, as the store reads back the text the capture reader
// makes of it: the nearest second (computed as that reader computes it), none past the year 9999.
std::int64_t NumericStampTime(std::span<const std::uint8_t> frame) {
  std::uint64_t milliseconds = 0;
  for (std::size_t k = 1; k < kNumericTimestampLength; ++k) {
    milliseconds = milliseconds << 8 | frame[k];
  }
  const double whole = std::round(static_cast<double>(milliseconds) / 1000.0);
  if (whole > kLastSecond) return kNoTime;
  return static_cast<std::int64_t>(whole) * 1000;
}

}  // namespace

void CaptureColumns::Feed(std::span<const std::uint8_t> piece) {
  if (piece.empty()) return;
  fed_ += static_cast<std::int64_t>(piece.size());
  if (!started_) {
    const void* fend = std::memchr(piece.data(), kFend, piece.size());
    if (fend == nullptr) return;
    piece = piece.subspan(static_cast<const std::uint8_t*>(fend) - piece.data() + 1);
    started_ = true;
  }
  KissFramesCut(stream_, piece, [this](std::span<const std::uint8_t> segment, std::size_t) {
    if (std::memchr(segment.data(), kFesc, segment.size()) == nullptr) {
      FrameTake(segment);
    } else {
      KissUnescapeInto(segment, unescaped_);
      FrameTake(unescaped_);
    }
  });
}

void CaptureColumns::FrameTake(std::span<const std::uint8_t> frame) {
  if (frame[0] == kTimestampCommand) {
    TimestampTake(frame);
    return;
  }
  // Read in place: a telemetry frame holds every field, so what earlier frames left in a load's
  // frame buffer past its end never counts.
  if (KissTelemetryFrame(frame, text_)) {
    RawValues raw;
    TelemetryFieldsRead(frame.data(), raw);
    Append(time_, raw);
  }
}

void CaptureColumns::TimestampTake(std::span<const std::uint8_t> frame) {
  if (frame.size() == kNumericTimestampLength) {
    time_ = NumericStampTime(frame);
    return;
  }
  // A text stamp, rare: read as the capture reader reads it. It leaves the time as it was when
  // it gives no text.
  text_.clear();
  KissTimestampTake(text_, frame);
  if (text_.empty()) return;
  const std::optional<RecordTime> time = RecordTimeParse(text_);
  time_ = time ? time->ms : kNoTime;
}

void CaptureColumns::Append(std::int64_t time_ms, const RawValues& raw) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (WideField(k)) {
      wide_[k].push_back(raw[k]);
    } else {
      narrow_[k].push_back(static_cast<std::uint16_t>(raw[k]));
    }
  }
  if (time_ms != kNoTime) {
    if (earliest_ == kNoTime || time_ms < earliest_) earliest_ = time_ms;
    if (latest_ == kNoTime || time_ms > latest_) latest_ = time_ms;
  }
  if (!times_.empty() && time_ms < times_.back()) in_order_ = false;
  times_.push_back(time_ms);
}

std::int32_t CaptureColumns::Raw(std::size_t i, int k) const {
  if (WideField(k)) return wide_[k][i];
  const std::uint16_t bits = narrow_[k][i];
  return SignedField(k) ? static_cast<std::int16_t>(bits) : bits;
}

void CaptureColumns::Expect(std::int64_t bytes) {
  if (times_.empty() || bytes <= fed_) return;
  // A few more than the rate gives, so that a capture of even content needs no second room.
  const double rate = static_cast<double>(times_.size()) / static_cast<double>(fed_);
  const auto records = static_cast<std::size_t>(rate * static_cast<double>(bytes) * 1.02) + 64;
  if (records <= times_.capacity()) return;
  times_.reserve(records);
  for (int k = 0; k < kParameterCount; ++k) {
    if (WideField(k)) {
      wide_[k].reserve(records);
    } else {
      narrow_[k].reserve(records);
    }
  }
}

void CaptureColumns::ShrinkToFit() {
  // A copy of every column costs as much as decoding a tenth of them: only for room worth it.
  if (times_.capacity() - times_.size() <= times_.size() / 16) return;
  times_.shrink_to_fit();
  for (auto& column : narrow_) column.shrink_to_fit();
  for (auto& column : wide_) column.shrink_to_fit();
}

std::size_t CaptureColumns::MemoryBytes() const {
  std::size_t bytes = sizeof(*this) + stream_.pending.capacity() + unescaped_.capacity() +
                      text_.capacity() + times_.capacity() * sizeof(std::int64_t);
  for (const auto& column : narrow_) bytes += column.capacity() * sizeof(std::uint16_t);
  for (const auto& column : wide_) bytes += column.capacity() * sizeof(std::int32_t);
  return bytes;
}

}  // namespace zavaz3
