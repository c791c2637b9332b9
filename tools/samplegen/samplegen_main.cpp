// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the sample files of samples/ and the large inputs of the benchmarks. Everything is
// made here from fixed seeds, so the same build always writes the same bytes.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "EarthPicture.h"
#include "SampleFrames.h"
#include "TelemetryDay.h"

namespace fs = std::filesystem;
using namespace zavaz3::samples;

namespace {

constexpr std::uint32_t kSeed = 20240310;
constexpr int kDayMinutes = 1440;
constexpr int kPictureMinute = 14 * 60;  // the camera picture comes down at 14:00
constexpr std::string_view kBeacon = "ZAVAZ-3 beacon: all systems nominal";

struct Pass {
  int start_minute;
  int minutes;
  std::vector<std::string_view> stations;
};

// Four passes over ground stations; where two stations hear the same frame both upload it.
const std::vector<Pass> kPasses = {
    {2 * 60 + 13, 9, {"Station_1042-JO62"}},
    {9 * 60 + 50, 11, {"Station_877-FN31", "Station_2210-IO91"}},
    {14 * 60 + 37, 8, {"Station_1042-JO62"}},
    {21 * 60 + 5, 10, {"Station_3105-QF56", "Station_877-FN31"}},
};

bool WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << "samplegen: cannot write " << path.string() << "\n";
  return static_cast<bool>(out);
}

bool WriteFile(const fs::path& path, const Bytes& bytes) {
  return WriteFile(path,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A day of one telemetry frame a minute, each after a timestamp frame (every tenth one as
// text), an hourly beacon of another length, and the camera picture in the afternoon with a few
// blocks sent twice.
Bytes DayCapture(const std::vector<std::uint8_t>& picture) {
  TelemetryDay day(kSeed);
  std::mt19937 rng(kSeed + 1);
  Bytes capture;
  for (int minute = 0; minute < kDayMinutes; ++minute) {
    const std::int64_t ms = kSampleDayStartMs + minute * 60000LL + rng() % 1000;
    AppendKiss(capture, minute % 10 == 9 ? TextTimestampFrame(ms) : NumericTimestampFrame(ms));
    AppendKiss(capture, TelemetryFrame(day.At((ms - kSampleDayStartMs) / 1000.0)));
    if (minute % 60 == 30) {
      Bytes beacon{kDataCommand};
      beacon.insert(beacon.end(), kBeacon.begin(), kBeacon.end());
      AppendKiss(capture, beacon);
    }
    if (minute == kPictureMinute) {
      for (int p = 0; p < kPictureBlocks; ++p) AppendKiss(capture, ImageBlockFrame(p, picture));
      for (int k = 0; k < 12; ++k) {
        AppendKiss(capture, ImageBlockFrame(static_cast<int>(rng() % kPictureBlocks), picture));
      }
    }
  }
  return capture;
}

std::string SatnogsLine(std::int64_t ms, const Telemetry& t, std::string_view station) {
  return UtcText(ms).substr(0, 19) + "|" + HexText(TelemetryPayload(t)) + "||" +
         std::string(station) + "\r\n";
}

// The passes as the network exports them: newest line first, CR LF, the hex followed by the
// empty and the station columns; now and then a line uploaded twice.
std::string DayExport() {
  TelemetryDay day(kSeed + 2);
  std::mt19937 rng(kSeed + 3);
  std::vector<std::string> lines;
  for (const Pass& pass : kPasses) {
    for (int s = 0; s < pass.minutes * 60; s += 15) {
      const std::int64_t ms = kSampleDayStartMs + pass.start_minute * 60000LL + s * 1000LL;
      const Telemetry t = day.At((ms - kSampleDayStartMs) / 1000.0);
      for (std::string_view station : pass.stations) {
        if (pass.stations.size() > 1 && rng() % 3 == 0) continue;  // not every station hears it
        lines.push_back(SatnogsLine(ms, t, station));
        if (rng() % 25 == 0) lines.push_back(lines.back());
      }
    }
  }
  std::reverse(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// `count` lines, one frame every two seconds, newest first.
std::string BenchExport(int count) {
  TelemetryDay day(kSeed);
  std::vector<std::string> lines;
  lines.reserve(count);
  for (int n = 0; n < count; ++n) {
    const std::int64_t ms = kSampleDayStartMs + n * 2000LL;
    lines.push_back(SatnogsLine(ms, day.At(n * 2.0), "Station_1042-JO62"));
  }
  std::string text;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) text += *line;
  return text;
}

// A year of the network's export as the benchmarks of InfluxDB writes read it: 2,000,000 frames
// of 2024 in six passes a day, one frame a second, each pass heard by one of four stations, the
// values of BenchTelemetry; newest line first, written as it is made.
bool WriteYearExport(const fs::path& path) {
  constexpr int kDays = 366;
  constexpr int kFrames = 2'000'000;
  constexpr int kPassesADay = 6;
  constexpr std::int64_t kFirstDayMs = 1704067200000;  // 2024-01-01 00:00:00 UTC
  constexpr std::int64_t kDayMs = 86'400'000;
  constexpr std::string_view kStations[] = {"Station_1042-JO62", "Station_877-FN31",
                                            "Station_2210-IO91", "Station_3105-QF56"};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string text;
  for (int day = kDays - 1; day >= 0 && out; --day) {
    const int first = static_cast<int>(static_cast<std::int64_t>(kFrames) * day / kDays);
    const int records =
        static_cast<int>(static_cast<std::int64_t>(kFrames) * (day + 1) / kDays) - first;
    const int pass_frames = (records + kPassesADay - 1) / kPassesADay;
    text.clear();
    for (int r = records - 1; r >= 0; --r) {
      const int pass = r / pass_frames;
      const std::int64_t ms = kFirstDayMs + day * kDayMs + pass * (kDayMs / kPassesADay) +
                              3'600'000 + (r % pass_frames) * 1000LL;
      text += SatnogsLine(ms, BenchTelemetry(first + r), kStations[(day * kPassesADay + pass) % 4]);
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  out.close();
  if (!out) std::cerr << "samplegen: cannot write " << path.string() << "\n";
  return static_cast<bool>(out);
}

bool WriteSamples(const fs::path& folder, const std::vector<std::uint8_t>& picture) {
  fs::create_directories(folder);
  return WriteFile(folder / "zavaz3-2024-03-10.kss", DayCapture(picture)) &&
         WriteFile(folder / "satnogs-2024-03-10.csv", DayExport());
}

// The benchmark capture repeated until it reaches `bytes`.
bool WriteBigCapture(const fs::path& path, std::int64_t bytes,
                     const std::vector<std::uint8_t>& picture) {
  const Bytes chunk = BenchCapture(32767, picture);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::int64_t written = 0; written < bytes && out; written += chunk.size()) {
    out.write(reinterpret_cast<const char*>(chunk.data()),
              static_cast<std::streamsize>(chunk.size()));
  }
  out.close();
  return static_cast<bool>(out);
}

bool ParseCount(std::string_view text, std::int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && value >= 0;
}

constexpr std::string_view kUsage =
    "usage: samplegen samples FOLDER       the sample capture and export of samples/\n"
    "       samplegen kiss PATH FRAMES     FRAMES telemetry frames and the 534 image blocks\n"
    "       samplegen satnogs PATH LINES   a SatNOGS export of LINES lines\n"
    "       samplegen satnogs-year PATH    a year's SatNOGS export: 2,000,000 lines, 4 stations\n"
    "       samplegen big PATH BYTES       the kiss capture of 32767 frames repeated to BYTES\n"
    "       samplegen picture PATH         the camera picture alone, as a JPEG file\n";

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  std::int64_t count = 0;
  const bool with_count = args.size() == 3 && ParseCount(args[2], count);
  if (!(args.size() == 2 &&
        (args[0] == "samples" || args[0] == "picture" || args[0] == "satnogs-year")) &&
      !(with_count && (args[0] == "kiss" || args[0] == "satnogs" || args[0] == "big"))) {
    std::cerr << kUsage;
    return 2;
  }
  const std::vector<std::uint8_t> picture = EarthPictureJpeg(kSeed);
  if (picture.empty()) {
    std::cerr << "samplegen: no JPEG writer (is the Qt JPEG image plugin installed?)\n";
    return 1;
  }
  const fs::path path(args[1]);
  bool ok = false;
  if (args[0] == "samples") ok = WriteSamples(path, picture);
  if (args[0] == "picture") ok = WriteFile(path, picture);
  if (args[0] == "kiss") ok = WriteFile(path, BenchCapture(static_cast<int>(count), picture));
  if (args[0] == "satnogs") ok = WriteFile(path, BenchExport(static_cast<int>(count)));
  if (args[0] == "satnogs-year") ok = WriteYearExport(path);
  if (args[0] == "big") ok = WriteBigCapture(path, count, picture);
  return ok ? 0 : 1;
}
