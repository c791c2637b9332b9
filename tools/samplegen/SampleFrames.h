// SPDX-License-Identifier: GPL-3.0-or-later
// Frames as the spacecraft and a KISS modem make them, for sample files, benchmarks and fuzz
// seeds. Plain C++ so the benchmarks can build captures without Qt.
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zavaz3::samples {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kFend = 0xC0;
inline constexpr std::uint8_t kFesc = 0xDB;
inline constexpr std::uint8_t kTfend = 0xDC;
inline constexpr std::uint8_t kTfesc = 0xDD;
inline constexpr std::uint8_t kDataCommand = 0;
inline constexpr std::uint8_t kTimestampCommand = 9;

inline constexpr int kPictureBlocks = 534;
inline constexpr int kBlockBytes = 28;
inline constexpr int kPictureBytes = kPictureBlocks * kBlockBytes;  // 14,952

// One housekeeping sample in engineering units; TelemetryFrame scales it into frame bytes.
struct Telemetry {
  std::uint8_t obc_id = 0;
  std::uint32_t mission_counter = 0;
  std::uint16_t total_resets = 0;
  std::uint16_t swap_resets = 0;
  double battery_volt = 0;
  int mcu_temp = 0;
  int pa_temp = 0;
  int processor_curr = 0;
  double volt_3v3 = 0;
  double volt_1v2 = 0;
  std::array<std::int16_t, 3> rates{};  // raw readings; 2001 means the gyro is off
  std::uint8_t burnwire = 0;
};

inline constexpr std::int16_t kRateOff = 2001;

inline void PutU16(Bytes& f, std::size_t i, unsigned v) {
  f[i] = static_cast<std::uint8_t>(v >> 8);
  f[i + 1] = static_cast<std::uint8_t>(v);
}

inline std::uint8_t Volt(double v) {
  return static_cast<std::uint8_t>(std::lround(v / 0.02));
}

// The 35 telemetry bytes (frame bytes 1..35), without a KISS command byte.
inline Bytes TelemetryPayload(const Telemetry& t) {
  Bytes f(36, 0);  // f[0] stands for the command byte, so indexes match the frame layout
  f[1] = t.obc_id;
  f[4] = static_cast<std::uint8_t>(t.mission_counter >> 16);
  PutU16(f, 5, t.mission_counter & 0xFFFF);
  constexpr std::string_view kCallAndName = "VI0VEZZAVAZ3";
  for (std::size_t k = 0; k < kCallAndName.size(); ++k) f[7 + k] = kCallAndName[k];
  PutU16(f, 19, t.total_resets);
  PutU16(f, 21, t.swap_resets);
  f[23] = Volt(t.battery_volt);
  f[24] = static_cast<std::uint8_t>(t.mcu_temp);
  f[25] = static_cast<std::uint8_t>(t.pa_temp);
  f[26] = static_cast<std::uint8_t>(t.processor_curr);
  f[27] = Volt(t.volt_3v3);
  f[28] = Volt(t.volt_1v2);
  for (std::size_t k = 0; k < 3; ++k) PutU16(f, 29 + 2 * k, static_cast<std::uint16_t>(t.rates[k]));
  f[35] = t.burnwire;
  return Bytes(f.begin() + 1, f.end());
}

// A 36-byte KISS data frame (command byte 0), unescaped.
inline Bytes TelemetryFrame(const Telemetry& t) {
  Bytes frame{kDataCommand};
  const Bytes payload = TelemetryPayload(t);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// Block `position` (0..533) of the picture: store code 0xC0 + position / 256, block number
// position % 256, the mark 2, 21 at bytes 6 and 7, then 28 picture bytes.
inline Bytes ImageBlockFrame(int position, std::span<const std::uint8_t> picture) {
  Bytes frame(36, 0);
  frame[2] = static_cast<std::uint8_t>(0xC0 + position / 256);
  frame[3] = static_cast<std::uint8_t>(position % 256);
  frame[6] = 2;
  frame[7] = 21;
  for (int k = 0; k < kBlockBytes; ++k) {
    const std::size_t at = static_cast<std::size_t>(position) * kBlockBytes + k;
    frame[8 + k] = at < picture.size() ? picture[at] : 0;
  }
  return frame;
}

// Command byte 9 and milliseconds since 1970 as 8 big-endian bytes.
inline Bytes NumericTimestampFrame(std::int64_t unix_ms) {
  Bytes frame{kTimestampCommand};
  for (int shift = 56; shift >= 0; shift -= 8) {
    frame.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(unix_ms) >> shift));
  }
  return frame;
}

// "YYYY-MM-DD hh:mm:ss.fff" in UTC.
inline std::string UtcText(std::int64_t unix_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds{unix_ms}};
  const sys_days day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<milliseconds> time{t - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()),
                int(time.subseconds().count()));
  return text;
}

// Command byte 9 and a text such as "2024-03-10 09:53:03.123 UTC" (27 characters ending in UTC).
inline Bytes TextTimestampFrame(std::int64_t unix_ms) {
  const std::string text = UtcText(unix_ms) + " UTC";
  Bytes frame{kTimestampCommand};
  frame.insert(frame.end(), text.begin(), text.end());
  return frame;
}

// Appends the frame with every FEND and FESC escaped, without FENDs around it.
inline void AppendKissEscaped(Bytes& out, std::span<const std::uint8_t> frame) {
  for (std::uint8_t b : frame) {
    if (b == kFend) {
      out.insert(out.end(), {kFesc, kTfend});
    } else if (b == kFesc) {
      out.insert(out.end(), {kFesc, kTfesc});
    } else {
      out.push_back(b);
    }
  }
}

// Appends FEND, the escaped frame and FEND, as a KISS modem sends each frame.
inline void AppendKiss(Bytes& capture, std::span<const std::uint8_t> frame) {
  capture.push_back(kFend);
  AppendKissEscaped(capture, frame);
  capture.push_back(kFend);
}

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

inline std::string HexText(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 15];
  }
  return text;
}

// The values of the n-th record of the benchmarks' inputs: they vary simply.
inline Telemetry BenchTelemetry(int n) {
  Telemetry t;
  t.mission_counter = 1843200 + 60 * static_cast<std::uint32_t>(n);
  t.total_resets = 17;
  t.swap_resets = 3;
  t.battery_volt = 3.8 + 0.02 * (n % 17);
  t.mcu_temp = n % 30 - 5;
  t.pa_temp = n % 30 - 1;
  t.processor_curr = 40 + n % 13;
  t.volt_3v3 = 3.3;
  t.volt_1v2 = 1.2;
  t.rates = {static_cast<std::int16_t>(n % 300 - 150), static_cast<std::int16_t>(n % 77),
             static_cast<std::int16_t>(-(n % 91))};
  t.burnwire = 1;
  return t;
}

// A capture of `frames` telemetry frames, each after a numeric timestamp frame a minute later
// than the one before, with the 534 blocks of `picture` after the first half. Values vary
// simply; the benchmarks and the command's speed check read it.
inline Bytes BenchCapture(int frames, std::span<const std::uint8_t> picture) {
  Bytes capture;
  capture.reserve(static_cast<std::size_t>(frames) * 52 + kPictureBlocks * 40);
  const std::int64_t start_ms = 1710028800000;  // 2024-03-10 00:00:00 UTC
  for (int n = 0; n < frames; ++n) {
    if (n == frames / 2) {
      for (int p = 0; p < kPictureBlocks; ++p) AppendKiss(capture, ImageBlockFrame(p, picture));
    }
    AppendKiss(capture, NumericTimestampFrame(start_ms + 60000LL * n));
    AppendKiss(capture, TelemetryFrame(BenchTelemetry(n)));
  }
  return capture;
}

}  // namespace zavaz3::samples
