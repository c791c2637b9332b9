// SPDX-License-Identifier: GPL-3.0-or-later
// Daily capture files as the logger writes them, and ones holding whatever a damaged or foreign
// capture can: the history tests read them through the history and through `zavaz3 kiss`'s load.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "../../tools/samplegen/SampleFrames.h"
#include "core/Parameters.h"
#include "sources/DailyCapture.h"
#include "sources/KissByteStream.h"

namespace zavaz3::testing {

using Stamp = std::chrono::system_clock::time_point;

inline Stamp StampAt(std::int64_t ms) {
  return Stamp(std::chrono::milliseconds(ms));
}

// A live frame (command byte 0 and a 101-byte payload) with the call and name in their place and
// the values `seed` gives; its payload bytes run through C0 and DB, which are escaped.
inline samples::Bytes LivePayloadFrame(std::uint32_t seed) {
  std::mt19937 rng(seed);
  samples::Bytes frame(kLivePayloadLength + 1);
  for (std::size_t i = 1; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(rng());
  const std::string_view marks = "VI0VEZZAVAZ3";
  std::copy(marks.begin(), marks.end(), frame.begin() + 7);
  return frame;
}

// A live frame whose parameter k holds the raw value (the other bytes as LivePayloadFrame(1)).
inline samples::Bytes FrameWith(int k, std::int32_t raw) {
  samples::Bytes frame = LivePayloadFrame(1);
  const int width = FieldWidth(kParameters[k].reader);
  for (int b = 0; b < width; ++b) {
    frame[static_cast<std::size_t>(kParameters[k].frame_index + b)] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(raw) >> (8 * (width - 1 - b)));
  }
  return frame;
}

// The frame's bytes as a KISS link sends them, escaped, without FENDs: what a daily entry keeps.
inline std::string Escaped(std::span<const std::uint8_t> frame) {
  samples::Bytes out;
  samples::AppendKissEscaped(out, frame);
  return {out.begin(), out.end()};
}

inline std::string Framed(std::span<const std::uint8_t> frame) {
  samples::Bytes out;
  samples::AppendKiss(out, frame);
  return {out.begin(), out.end()};
}

// Command byte 9 and a text such as "2024-03-10 09:53:03.123 UTC". (samples::TextTimestampFrame
// inserts into a vector of one byte, which GCC 12 takes for an access past its end here.)
inline samples::Bytes TextStamp(std::int64_t ms) {
  const std::string text = samples::UtcText(ms) + " UTC";
  samples::Bytes frame(text.size() + 1, samples::kTimestampCommand);
  std::copy(text.begin(), text.end(), frame.begin() + 1);
  return frame;
}

// The daily entry of a frame stamped at `ms`: its timestamp frame, then the frame.
inline std::string Entry(std::span<const std::uint8_t> frame, std::int64_t ms) {
  const std::string escaped = Escaped(frame);
  const std::vector<std::uint8_t> entry = DailyCaptureEntry(
      {reinterpret_cast<const std::uint8_t*>(escaped.data()), escaped.size()}, StampAt(ms));
  return {entry.begin(), entry.end()};
}

// `records` live frames, the first at `first_ms` and each `step_ms` after the one before, with
// values from `seed` on: a day as the logger keeps it.
inline std::string PlainDay(std::int64_t first_ms, int records, std::int64_t step_ms,
                            std::uint32_t seed = 1) {
  std::string day;
  for (int n = 0; n < records; ++n) {
    day += Entry(LivePayloadFrame(seed + static_cast<std::uint32_t>(n)), first_ms + n * step_ms);
  }
  return day;
}

// A 36-byte telemetry frame of the given values, as samplegen makes them.
inline samples::Bytes ShortTelemetryFrame(int n) {
  samples::Telemetry t;
  t.mission_counter = 1000 + static_cast<std::uint32_t>(n);
  t.battery_volt = 3.5 + 0.02 * (n % 40);
  t.mcu_temp = n % 60 - 30;
  t.rates = {static_cast<std::int16_t>(n * 97 % 4000 - 2000), samples::kRateOff, -1};
  return samples::TelemetryFrame(t);
}

// A day of odd content: between ordinary entries, 36-byte telemetry frames, image blocks, frames
// without a timestamp before them, text timestamps (also without "UTC", which change nothing),
// stamps of half seconds and of times no text can name, garbage with FENDs and escapes in it,
// unknown escapes, frames of other lengths, the call and name across byte pairs of the hex text,
// a segment longer than any frame, bytes before the first FEND and a torn last entry.
inline std::string OddDay(std::int64_t day_ms, std::uint32_t seed, int entries = 400) {
  std::mt19937 rng(seed);
  std::string day = "junk before the first FEND";
  std::int64_t ms = day_ms;
  for (int n = 0; n < entries; ++n) {
    ms += 1000 + static_cast<std::int64_t>(rng() % 5000);
    const auto id = static_cast<std::uint32_t>(rng());
    switch (rng() % 16) {
      case 0:
        day += Framed(ShortTelemetryFrame(n));  // no timestamp of its own
        break;
      case 1:
        day += Framed(TextStamp(ms + 123)) + Framed(LivePayloadFrame(id));
        break;
      case 2: {
        samples::Bytes stamp{9};
        const std::string text = "no time here, " + std::to_string(n);
        stamp.insert(stamp.end(), text.begin(), text.end());
        day += Framed(stamp) + Framed(ShortTelemetryFrame(n));
        break;
      }
      case 3:  // half a second rounds up
        day += Framed(samples::NumericTimestampFrame(ms + 500)) + Framed(LivePayloadFrame(id));
        break;
      case 4:  // past the year 9999: the frames after it have no time
        day += Framed(samples::NumericTimestampFrame(std::int64_t{1} << 60)) +
               Framed(ShortTelemetryFrame(n));
        break;
      case 5: {
        std::string garbage(rng() % 200, '\0');
        for (char& c : garbage) c = static_cast<char>(rng() % 4 == 0 ? 0xC0 + rng() % 30 : rng());
        day += garbage;
        break;
      }
      case 6: {
        std::vector<std::uint8_t> picture(samples::kPictureBytes, 0xDB);
        day += Entry(samples::ImageBlockFrame(static_cast<int>(rng() % 534), picture), ms);
        break;
      }
      case 7: {  // an unknown escape and a FESC before the closing FEND
        samples::Bytes frame = LivePayloadFrame(id);
        const std::string escaped = Escaped(frame);
        day.append("\xC0").append(escaped, 0, 40).append("\xDB\x01");
        day.append(escaped, 40).append("\xDB\xC0");
        break;
      }
      case 8: {  // 101, 35 and 103 bytes: no record
        samples::Bytes frame = LivePayloadFrame(id);
        frame.resize(kLivePayloadLength + (rng() % 2 == 0 ? 0 : 2));
        day += Entry(frame, ms);
        samples::Bytes short_frame = ShortTelemetryFrame(n);
        short_frame.pop_back();
        day += Entry(short_frame, ms);
        break;
      }
      case 9: {  // the call and name start in the low half of byte 20
        samples::Bytes frame(36, 0x11);
        const samples::Bytes mark{0x05, 0x64, 0x93, 0x05, 0x64, 0x55, 0xA5,
                                  0xA4, 0x15, 0x64, 0x15, 0xA3, 0x30};
        std::copy(mark.begin(), mark.end(), frame.begin() + 20);
        day += Entry(frame, ms);
        break;
      }
      case 10:
        day.append("\xC0").append(70'000, 'x').append("\xC0");
        break;
      default:
        day += Entry(LivePayloadFrame(id), ms);
        break;
    }
  }
  day += Entry(LivePayloadFrame(seed), ms + 1000).substr(0, 30);  // torn
  return day;
}

}  // namespace zavaz3::testing
