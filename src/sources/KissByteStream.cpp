// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/KissByteStream.h"

#include <algorithm>
#include <utility>

#include "sources/Kiss.h"

namespace zavaz3 {

namespace {

using Milliseconds = std::chrono::milliseconds;
using TimePoint = std::chrono::system_clock::time_point;

constexpr std::size_t kTimestampLength = 9;  // command byte and 8 bytes
// The last millisecond the system clock holds (in 2262): later times come from damaged frames.
constexpr auto kLastTimestampMs =
    std::chrono::duration_cast<Milliseconds>(std::chrono::system_clock::duration::max()).count();

// Escapes at most double a byte: most frames are told apart by their length alone, without
// unescaping them.
constexpr bool MayUnescapeTo(std::size_t escaped, std::size_t length) {
  return escaped >= length && escaped <= 2 * length;
}

std::optional<TimePoint> KissTimestamp(std::span<const std::uint8_t> frame) {
  std::uint64_t ms = 0;
  for (std::size_t k = 1; k < kTimestampLength; ++k) ms = ms << 8 | frame[k];
  if (ms > static_cast<std::uint64_t>(kLastTimestampMs)) return std::nullopt;
  return TimePoint(Milliseconds(static_cast<Milliseconds::rep>(ms)));
}

}  // namespace

void KissByteStream::Restart() {
  KissStreamRestart(stream_);
  timestamp_.reset();
}

KissByteStream::Kind KissByteStream::Take(std::span<const std::uint8_t> frame, bool data_wanted) {
  // A stamp belongs to the frame right after it, whatever that frame is.
  stamp_ = std::exchange(timestamp_, std::nullopt);
  bool unescaped = false;
  if (MayUnescapeTo(frame.size(), kLivePayloadLength + 1)) {
    KissUnescapeInto(frame, unescaped_);
    unescaped = true;
    if (unescaped_.size() == kLivePayloadLength + 1) {
      received_.bytes.assign(frame.begin(), frame.end());
      std::copy(unescaped_.begin() + 1, unescaped_.end(), received_.payload.begin());
      received_.kiss_timestamp = stamp_;
      return Kind::Telemetry;
    }
  } else if (frame[0] == kTimestampCommand && MayUnescapeTo(frame.size(), kTimestampLength)) {
    KissUnescapeInto(frame, unescaped_);
    if (unescaped_.size() == kTimestampLength) {
      timestamp_ = KissTimestamp(unescaped_);
      return Kind::Dropped;
    }
  }
  ++wrong_length_;
  if (!data_wanted || (frame[0] & 0x0F) != 0) return Kind::Dropped;
  if (!unescaped) KissUnescapeInto(frame, unescaped_);
  return unescaped_.size() > 1 ? Kind::Data : Kind::Dropped;
}

}  // namespace zavaz3
