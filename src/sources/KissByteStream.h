// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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
    std::optional<std::chrono::system_clock::time_point> now;
    KissStreamSplit(stream_, arrival, [&](std::span<const std::uint8_t> frame, std::size_t) {
      if (!Take(frame)) return;
      if (!now) now = SystemTimeNow(clock);
      received_.arrival = *now;
      on_frame(std::as_const(received_));
    });
  }

  // A new connection: nothing of the earlier one joins or stamps its frames; the drops add up.
  void Restart();

  StreamDrops Drops() const { return {stream_.overlong_frames, wrong_length_}; }
  // Bytes held for a frame not complete yet; never more than kKissPendingLimit.
  std::size_t Pending() const { return stream_.pending.size(); }

 private:
  // True, with the frame in received_ (all but its arrival time), for a telemetry frame.
  bool Take(std::span<const std::uint8_t> frame);

  KissStreamState stream_;
  std::optional<std::chrono::system_clock::time_point> timestamp_;  // for the next frame
  std::int64_t wrong_length_ = 0;
  std::vector<std::uint8_t> unescaped_;  // reused from frame to frame
  ReceivedFrame received_;               // reused from frame to frame
};

}  // namespace zavaz3
