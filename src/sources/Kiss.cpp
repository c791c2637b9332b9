// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Kiss.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/Clock.h"
#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "image/ImageBlocks.h"
#include "sources/FileContent.h"

namespace zavaz3 {

namespace {

// "VI0VEZ" followed by "ZAVAZ3" in hex; searched anywhere, also across byte pairs.
constexpr std::string_view kTelemetryMark = "56493056455A5A4156415A33";
constexpr std::size_t kDataFrameLength = 36;  // command byte and 35 telemetry bytes
constexpr std::size_t kNumericTimestampLength = 9;
constexpr std::size_t kTextTimestampLength = 27;  // "2022-08-22 12:00:00.000 UTC"
constexpr std::size_t kUtcOffsetInText = kTextTimestampLength - 3;
constexpr int kImageMarkIndex = 6;  // frame buffer indexes 6 and 7 hold 2 and 21
constexpr std::uint8_t kImageMarkFirst = 2;
constexpr std::uint8_t kImageMarkSecond = 21;

void TimestampTake(SessionState& state, std::span<const std::uint8_t> frame) {
  if (frame.size() == kNumericTimestampLength) {
    std::uint64_t milliseconds = 0;
    for (std::size_t k = 1; k < kNumericTimestampLength; ++k) {
      milliseconds = milliseconds << 8 | frame[k];
    }
    state.frame_timestamp = UnixTimeText(static_cast<double>(milliseconds) / 1000.0);
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
  const std::size_t utc = text.find("UTC");
  if (utc == std::string_view::npos || utc < kUtcOffsetInText) return;
  state.frame_timestamp.assign(text.substr(utc - kUtcOffsetInText, kTextTimestampLength));
}

void DataFrameTake(SessionState& state, DisplayHooks& hooks, std::span<const std::uint8_t> frame) {
  const std::size_t n = frame.size();
  std::copy_n(frame.begin(), std::min(n, state.frame.size()), state.frame.begin());
  state.frame_hex.clear();
  AppendHex(state.frame_hex, frame.data() + 1, n - 1);
  if (n != kDataFrameLength) return;
  if (state.frame_hex.find(kTelemetryMark) != std::string::npos) {
    DecodeTelemetryFrame(state, hooks);
  }
  // A telemetry frame can carry the image mark too; it then counts as both.
  if (state.frame[kImageMarkIndex] == kImageMarkFirst &&
      state.frame[kImageMarkIndex + 1] == kImageMarkSecond) {
    ImageBlockAccept(state, hooks);
  }
}

// The unescaped frame: the segment itself when it holds no FESC, else the scratch buffer.
std::span<const std::uint8_t> Unescaped(std::span<const std::uint8_t> segment,
                                        std::vector<std::uint8_t>& scratch) {
  if (std::memchr(segment.data(), kFesc, segment.size()) == nullptr) return segment;
  KissUnescapeInto(segment, scratch);
  return scratch;
}

}  // namespace

void KissUnescapeInto(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  // One scan gives the result of the two passes: the first pass only makes FEND bytes, which
  // can never start a FESC TFESC pair of the second, and neither pair can overlap another. So
  // FESC TFESC TFEND still gives FESC DC, never FEND.
  out.clear();
  const std::size_t n = bytes.size();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    if (b == kFesc && i + 1 < n && bytes[i + 1] == kTfend) {
      out.push_back(kFend);
      ++i;
    } else if (b == kFesc && i + 1 < n && bytes[i + 1] == kTfesc) {
      out.push_back(kFesc);
      ++i;
    } else {
      out.push_back(b);
    }
  }
}

std::vector<std::uint8_t> KissUnescape(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  KissUnescapeInto(bytes, out);
  return out;
}

void KissCaptureDecode(SessionState& state, DisplayHooks& hooks,
                       std::span<const std::uint8_t> capture) {
  const std::uint8_t* const end = capture.data() + capture.size();
  const std::int64_t fends = std::count(capture.begin(), capture.end(), kFend);
  hooks.ProgressShow(true);
  hooks.ProgressSetMax(fends);
  if (fends >= 2) {
    std::vector<std::uint8_t> scratch;
    // Segments are walked in place; the bytes before the first FEND and after the last are
    // never read.
    const std::uint8_t* segment =
        static_cast<const std::uint8_t*>(std::memchr(capture.data(), kFend, capture.size())) + 1;
    for (std::int64_t i = 1; i < fends; ++i) {
      const auto* next =
          static_cast<const std::uint8_t*>(std::memchr(segment, kFend, end - segment));
      hooks.ProgressSetValue(i);
      hooks.PumpEvents();
      if (next != segment) {
        const std::span<const std::uint8_t> frame = Unescaped({segment, next}, scratch);
        if (frame[0] == kTimestampCommand) {
          TimestampTake(state, frame);
        } else {
          DataFrameTake(state, hooks, frame);
        }
      }
      segment = next + 1;
    }
  }
  hooks.BusyCursor(false);
  hooks.PanelRefreshAfterLoad();
  hooks.ProgressShow(false);
  PictureAssemble(state, hooks);
}

void KissFileRead(SessionState& state, DisplayHooks& hooks, const std::string& path) {
  const std::optional<std::string> content = ReadWholeFile(path);
  std::span<const std::uint8_t> capture;
  if (content) {
    capture = {reinterpret_cast<const std::uint8_t*>(content->data()), content->size()};
  }
  KissCaptureDecode(state, hooks, capture);
}

void KissFilesRead(SessionState& state, DisplayHooks& hooks,
                   const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    state.current_file_path = path;
    hooks.StatusSet(path);
    hooks.PumpEvents();
    KissFileRead(state, hooks, path);
  }
}

void OpenKissFileCommand(SessionState& state, DisplayHooks& hooks, FileSelection& selection,
                         FileDialog& dialog) {
  OpenCommandReset(state, hooks);
  if (!selection.Ask(dialog, hooks, kKissFilter)) return;
  // A copy: a command run while a file is pumping events may replace the list.
  const std::vector<std::string> paths = selection.Paths();
  KissFilesRead(state, hooks, paths);
}

}  // namespace zavaz3
