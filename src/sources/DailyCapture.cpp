// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/DailyCapture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "core/Clock.h"
#include "sources/KissStream.h"
#include "system/FileOpen.h"

namespace zavaz3 {

namespace {

constexpr std::size_t kDateLength = 10;  // "yyyy-MM-dd" at the start of a timestamp
// FEND, command byte, 8 bytes each escaped at most to two, FEND.
constexpr std::size_t kTimestampEntryLimit = 1 + 1 + 2 * 8 + 1;

bool UnsafeInFileName(unsigned char c) {
  constexpr std::string_view kReserved = "/\\<>:\"|?*";
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || kReserved.find(char(c)) != std::string_view::npos;
}

// Frame texts are Latin-1; file names on this platform are UTF-8.
std::u8string Latin1ToUtf8(std::string_view text) {
  std::u8string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char8_t>(c));
    } else {
      out.push_back(static_cast<char8_t>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char8_t>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::string FileNameSafe(std::string_view text) {
  std::string safe(text);
  std::replace_if(
      safe.begin(), safe.end(),
      [](char c) { return UnsafeInFileName(static_cast<unsigned char>(c)); }, '_');
  return safe;
}

std::filesystem::path DailyCapturePath(const std::filesystem::path& folder,
                                       std::chrono::system_clock::time_point moment,
                                       std::string_view source_label) {
  std::string name = FrameTimestampText(moment).substr(0, kDateLength);
  name.append("_").append(FileNameSafe(source_label)).append(".kss");
  return folder / std::filesystem::path(Latin1ToUtf8(name));
}

std::vector<std::uint8_t> DailyCaptureEntry(std::span<const std::uint8_t> frame,
                                            std::chrono::system_clock::time_point stamp) {
  // The whole second, as a live record's time shows it: a capture reader rounds a stamp to the
  // nearest second, which would move a frame of the second half of a second to the next one.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(stamp.time_since_epoch());
  const auto milliseconds =
      static_cast<std::uint64_t>(std::max<std::int64_t>(seconds.count(), 0)) * 1000;
  std::vector<std::uint8_t> entry;
  entry.reserve(kTimestampEntryLimit + frame.size() + 1);
  entry.push_back(kFend);
  entry.push_back(kTimestampCommand);
  for (int shift = 56; shift >= 0; shift -= 8) {
    const auto byte = static_cast<std::uint8_t>(milliseconds >> shift);
    if (byte == kFend || byte == kFesc) {
      entry.push_back(kFesc);
      entry.push_back(byte == kFend ? kTfend : kTfesc);
    } else {
      entry.push_back(byte);
    }
  }
  entry.push_back(kFend);
  entry.insert(entry.end(), frame.begin(), frame.end());
  entry.push_back(kFend);
  return entry;
}

DailyCaptureOutcome DailyCaptureAppend(const std::filesystem::path& path,
                                       std::span<const std::uint8_t> frame,
                                       std::chrono::system_clock::time_point stamp) {
  const std::vector<std::uint8_t> entry = DailyCaptureEntry(frame, stamp);
  DailyCaptureOutcome outcome{entry.size(), std::nullopt};
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(FileOpen(path, "ab"), &std::fclose);
  bool written = file && std::fwrite(entry.data(), 1, entry.size(), file.get()) == entry.size();
  const int error = errno;
  written = file && std::fclose(file.release()) == 0 && written;
  if (written) return outcome;
  const int reason = errno != 0 ? errno : error;
  outcome.failure =
      reason != 0 ? std::generic_category().message(reason) : std::string("write error");
  return outcome;
}

}  // namespace zavaz3
