// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/FrameOrigin.h"
#include "sources/KissStream.h"

namespace zavaz3 {

// Payload bytes after the KISS command byte in a live telemetry frame.
inline constexpr std::size_t kLivePayloadLength = 101;

// A telemetry frame received on a live link.
struct ReceivedFrame {
  std::vector<std::uint8_t> bytes;  // between its FENDs as received, escapes kept
  std::array<std::uint8_t, kLivePayloadLength> payload{};  // after the command byte, unescaped
  std::chrono::system_clock::time_point arrival;           // of the piece that completed it
  // The time of a KISS timestamp frame that came just before it on the stream.
  std::optional<std::chrono::system_clock::time_point> kiss_timestamp;
  FrameOrigin origin = FrameOrigin::Tcp;
};

// Any frame with bytes after its command byte that a live link received, telemetry or not: what
// a station shares with the network.
struct KissDataFrame {
  std::span<const std::uint8_t> payload;  // after the command byte, unescaped
  std::chrono::system_clock::time_point arrival;
  std::optional<std::chrono::system_clock::time_point> kiss_timestamp;
};

// What a stream dropped since it was made.
struct StreamDrops {
  std::int64_t overlong = 0;      // frames longer than kKissPendingLimit
  std::int64_t wrong_length = 0;  // payloads that are not kLivePayloadLength bytes
  std::int64_t Total() const { return overlong + wrong_length; }
  friend bool operator==(const StreamDrops&, const StreamDrops&) = default;
};

// The byte stream of one live link (TCP or serial) cut into telemetry frames. A KISS timestamp
// frame (command byte 9, 8 bytes of milliseconds since 1970, big-endian) is no telemetry: it
// stamps the frame right after it. Every other frame whose payload is not kLivePayloadLength
// bytes is dropped and counted.
class KissByteStream {
 public:
  explicit KissByteStream(FrameOrigin origin) { received_.origin = origin; }

  // Cuts one arrival (KissStreamSplit) and hands each telemetry frame it completes to
  // on_frame(const ReceivedFrame&), in order; the frame lives until on_frame returns. Their
  // arrival time is one reading of the clock, taken when the first of them is found.
  template <class OnFrame>
  void Arrived(std::span<const std::uint8_t> arrival, ClockSource& clock, OnFrame&& on_frame) {
    Cut(arrival, clock, on_frame, static_cast<std::nullptr_t*>(nullptr));
  }

  // The same, and before each telemetry frame, or instead of it, on_data(const KissDataFrame&)
  // gets every data frame (command 0 on any port) with a payload, in order.
  template <class OnFrame, class OnData>
  void Arrived(std::span<const std::uint8_t> arrival, ClockSource& clock, OnFrame&& on_frame,
               OnData&& on_data) {
    Cut(arrival, clock, on_frame, &on_data);
  }

  // A new connection: nothing of the earlier one joins or stamps its frames; the drops add up.
  void Restart();

  StreamDrops Drops() const { return {stream_.overlong_frames, wrong_length_}; }
  // Bytes held for a frame not complete yet; never more than kKissPendingLimit.
  std::size_t Pending() const { return stream_.pending.size(); }

 private:
  enum class Kind : std::uint8_t { Dropped, Data, Telemetry };

  template <class OnFrame, class OnData>
  void Cut(std::span<const std::uint8_t> arrival, ClockSource& clock, OnFrame& on_frame,
           OnData* on_data) {
    std::optional<std::chrono::system_clock::time_point> now;
    KissStreamSplit(stream_, arrival, [&](std::span<const std::uint8_t> frame, std::size_t) {
      const Kind kind = Take(frame, on_data != nullptr);
      if (kind == Kind::Dropped) return;
      if (!now) now = SystemTimeNow(clock);
      received_.arrival = *now;
      if constexpr (!std::is_same_v<OnData, std::nullptr_t>) {
        if (on_data != nullptr) {
          (*on_data)(
              KissDataFrame{std::span<const std::uint8_t>(unescaped_).subspan(1), *now, stamp_});
        }
      }
      if (kind == Kind::Telemetry) on_frame(std::as_const(received_));
    });
  }

  // Telemetry, with the frame in received_ (all but its arrival time); Data, only when data
  // frames are wanted, with it unescaped in unescaped_; its KISS timestamp in stamp_.
  Kind Take(std::span<const std::uint8_t> frame, bool data_wanted);

  KissStreamState stream_;
  std::optional<std::chrono::system_clock::time_point> timestamp_;  // for the next frame
  std::optional<std::chrono::system_clock::time_point> stamp_;      // of the frame taken
  std::int64_t wrong_length_ = 0;
  std::vector<std::uint8_t> unescaped_;  // reused from frame to frame
  ReceivedFrame received_;               // reused from frame to frame
};

}  // namespace zavaz3
