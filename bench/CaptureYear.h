// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tools/samplegen/SampleFrames.h"
#include "history/CaptureFiles.h"
#include "sources/DailyCapture.h"
#include "sources/KissByteStream.h"

namespace zavaz3::bench {

// A year of a station's daily captures: 365 files of 2,000,000 live frames in all, each after its
// timestamp frame, in passes of a few minutes a day.
constexpr int kYearDays = 365;
constexpr int kYearRecords = 2'000'000;
constexpr int kYearPassesADay = 6;
constexpr std::int64_t kYearFirstDay = 1704067200000;  // 2024-01-01 00:00:00 UTC

// A live frame (command byte 0 and a 101-byte payload) with the housekeeping values of record n
// in its first 35 bytes, as received: escaped.
inline std::vector<std::uint8_t> YearFrameReceived(int n) {
  std::vector<std::uint8_t> frame = samples::TelemetryFrame(samples::BenchTelemetry(n));
  frame.resize(kLivePayloadLength + 1);
  for (std::size_t i = 36; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> received;
  samples::AppendKissEscaped(received, frame);
  return received;
}

// The year's captures in a folder of their own under `name` in the temporary folder, made once
// and removed at the end.
class CaptureYear {
 public:
  explicit CaptureYear(const std::string& name)
      : folder_(std::filesystem::temp_directory_path() /
                (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    int n = 0;
    for (int day = 0; day < kYearDays; ++day) {
      const int records = kYearRecords / kYearDays + (day < kYearRecords % kYearDays ? 1 : 0);
      const std::int64_t day_ms = kYearFirstDay + day * kDayMs;
      const auto path = DailyCapturePath(
          folder_, std::chrono::system_clock::time_point(std::chrono::milliseconds(day_ms)),
          "VI0VEZ (ZAVAZ3)");
      std::ofstream out(path, std::ios::binary);
      for (int r = 0; r < records; ++r, ++n) {
        // Passes of 1 frame a second, spread over the day.
        const int pass = r * kYearPassesADay / records;
        const std::int64_t ms = day_ms + pass * (kDayMs / kYearPassesADay) + 3'600'000 +
                                (r % (records / kYearPassesADay + 1)) * 1000;
        const std::vector<std::uint8_t> entry =
            DailyCaptureEntry(YearFrameReceived(n),
                              std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
        out.write(reinterpret_cast<const char*>(entry.data()),
                  static_cast<std::streamsize>(entry.size()));
      }
      bytes_ += static_cast<std::int64_t>(out.tellp());
    }
  }
  ~CaptureYear() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  CaptureYear(const CaptureYear&) = delete;
  CaptureYear& operator=(const CaptureYear&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  std::int64_t Bytes() const { return bytes_; }
  std::int64_t From() const { return kYearFirstDay; }
  std::int64_t To() const { return kYearFirstDay + kYearDays * kDayMs; }

  // Reads every file once, so that the runs find them in the page cache.
  void Warm() const {
    std::vector<char> piece(1 << 20);
    for (const auto& file : CaptureFilesList(folder_)) {
      std::ifstream in(file.path, std::ios::binary);
      while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
      }
    }
  }

 private:
  std::filesystem::path folder_;
  std::int64_t bytes_ = 0;
};

}  // namespace zavaz3::bench
