// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Kiss.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "core/Clock.h"
#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "image/ImageBlocks.h"
#include "sources/KissByteStream.h"

namespace zavaz3 {

namespace {

// "VI0VEZ" followed by "ZAVAZ3" in hex; searched anywhere, also across byte pairs.
constexpr std::string_view kTelemetryMark = "56493056455A5A4156415A33";
constexpr std::size_t kDataFrameLength = 36;  // command byte and 35 telemetry bytes
// Command byte and the payload of a live frame, as the daily capture files keep them.
constexpr std::size_t kLiveDataFrameLength = kLivePayloadLength + 1;
constexpr std::size_t kNumericTimestampLength = 9;
constexpr std::size_t kTextTimestampLength = 27;  // "2022-08-22 12:00:00.000 UTC"
constexpr std::size_t kUtcOffsetInText = kTextTimestampLength - 3;
constexpr int kImageMarkIndex = 6;  // frame buffer indexes 6 and 7 hold 2 and 21
constexpr std::uint8_t kImageMarkFirst = 2;
constexpr std::uint8_t kImageMarkSecond = 21;

// What became of a data frame.
struct FrameTaken {
  bool used = false;     // decoded, refused past the record limit, or kept as an image block
  bool refused = false;  // a telemetry frame refused past the record limit
};

// A frame of a live frame's length is what the daily capture files hold: decoded as the live link
// decoded it, but only with the call sign and name in it; image blocks come in 36-byte frames
// only.
FrameTaken DataFrameTake(SessionState& state, FrameState& current, DisplayHooks& hooks,
                         std::span<const std::uint8_t> frame) {
  const std::size_t n = frame.size();
  std::copy_n(frame.begin(), std::min(n, current.bytes.size()), current.bytes.begin());
  current.hex.clear();
  AppendHex(current.hex, frame.data() + 1, n - 1);
  if (n != kDataFrameLength && n != kLiveDataFrameLength) return {};
  FrameTaken taken;
  if (current.hex.find(kTelemetryMark) != std::string::npos) {
    taken.used = true;
    taken.refused = !DecodeTelemetryFrame(state, current, hooks);
  }
  // A telemetry frame can carry the image mark too; it then counts as both.
  if (n == kDataFrameLength && current.bytes[kImageMarkIndex] == kImageMarkFirst &&
      current.bytes[kImageMarkIndex + 1] == kImageMarkSecond) {
    taken.used = true;
    ImageBlockAccept(state, current, hooks);
  }
  return taken;
}

// "VI0VEZ" and "ZAVAZ3" in the place a telemetry frame keeps them (frame bytes 7..18).
bool TelemetryMarkInPlace(std::span<const std::uint8_t> frame) {
  constexpr std::string_view kCallAndName = "VI0VEZZAVAZ3";
  return frame.size() >= kSourceNameIndex + kSourceTextLength &&
         std::memcmp(frame.data() + kSourceCallIndex, kCallAndName.data(), kCallAndName.size()) ==
             0;
}

// The unescaped frame: the segment itself when it holds no FESC, else the scratch buffer.
std::span<const std::uint8_t> Unescaped(std::span<const std::uint8_t> segment,
                                        std::vector<std::uint8_t>& scratch) {
  if (std::memchr(segment.data(), kFesc, segment.size()) == nullptr) return segment;
  KissUnescapeInto(segment, scratch);
  return scratch;
}

// The segments of a capture as its bytes come in pieces: the bytes before the first FEND and
// after the last are never read, and empty segments are skipped. A segment longer than any KISS
// frame (kKissPendingLimit) is skipped too, so that a damaged capture cannot take all memory.
class CaptureFrames {
 public:
  CaptureFrames(SessionState& state, FrameState& frame, DisplayHooks& hooks)
      : state_(state), frame_(frame), hooks_(hooks) {}

  void Feed(std::span<const std::uint8_t> piece, std::int64_t offset) {
    if (piece.empty()) return;
    if (!started_) {
      const void* fend = std::memchr(piece.data(), kFend, piece.size());
      if (fend == nullptr) return;
      const std::size_t skipped = static_cast<const std::uint8_t*>(fend) - piece.data() + 1;
      piece = piece.subspan(skipped);
      offset += static_cast<std::int64_t>(skipped);
      started_ = true;
    }
    KissFramesCut(stream_, piece, [&](std::span<const std::uint8_t> segment, std::size_t end) {
      hooks_.ProgressSetValue(offset + static_cast<std::int64_t>(end) + 1);
      ++frames_;
      const std::span<const std::uint8_t> frame = Unescaped(segment, scratch_);
      if (frame[0] == kTimestampCommand) {
        KissTimestampTake(frame_.timestamp, frame);
        return;
      }
      const FrameTaken taken = DataFrameTake(state_, frame_, hooks_, frame);
      used_ += taken.used ? 1 : 0;
      refused_ += taken.refused ? 1 : 0;
    });
  }

  // Telemetry frames refused past the record limit since last asked.
  int RefusedTake() { return std::exchange(refused_, 0); }
  // Frames of any kind met since last asked.
  int FramesTake() { return std::exchange(frames_, 0); }
  // Frames that gave a record, were refused or kept as an image block since last asked.
  int UsedTake() { return std::exchange(used_, 0); }

 private:
  SessionState& state_;
  FrameState& frame_;
  DisplayHooks& hooks_;
  bool started_ = false;
  KissStreamState stream_;
  std::vector<std::uint8_t> scratch_;
  int refused_ = 0;
  int frames_ = 0;
  int used_ = 0;
};

void LoadStart(DisplayHooks& hooks, std::int64_t size) {
  hooks.ProgressShow(true);
  hooks.ProgressSetMax(size);
}

void LoadEnd(SessionState& state, DisplayHooks& hooks) {
  hooks.BusyCursor(false);
  hooks.PanelRefreshAfterLoad();
  hooks.ProgressShow(false);
  PictureAssemble(state, hooks);
}

class KissCaptureReader : public FileRead {
 public:
  KissCaptureReader(SessionState& state, FrameState& frame, DisplayHooks& hooks, OpenedInput input,
                    std::size_t piece_size)
      : state_(state),
        hooks_(hooks),
        reader_(std::move(input.reader)),
        open_failure_(std::move(input.failure)),
        frames_(state, frame, hooks),
        piece_(reader_ ? std::max<std::size_t>(piece_size, 1) : 0) {}

  FileStep Step() override {
    if (!started_) {
      started_ = true;
      LoadStart(hooks_, reader_ ? reader_->Size().value_or(0) : 0);
      if (reader_) return {};
    }
    FileStep step;
    if (reader_) {
      const ReadOutcome got = reader_->Read(piece_);
      if (got.size > 0) {
        frames_.Feed({piece_.data(), got.size}, offset_);
        offset_ += static_cast<std::int64_t>(got.size);
        step.refused = frames_.RefusedTake();
        step.frames = frames_.FramesTake();
        step.used = frames_.UsedTake();
        return step;
      }
      step.failure = got.failure;
    } else {
      step.failure = open_failure_;
    }
    LoadEnd(state_, hooks_);
    step.finished = true;
    return step;
  }

 private:
  SessionState& state_;
  DisplayHooks& hooks_;
  std::unique_ptr<ByteReader> reader_;
  std::string open_failure_;
  CaptureFrames frames_;
  std::vector<std::uint8_t> piece_;
  std::int64_t offset_ = 0;
  bool started_ = false;
};

}  // namespace

void KissUnescapeInto(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  // One scan gives the result of the two passes: the first pass only makes FEND bytes, which
  // can never start a FESC TFESC pair of the second, and neither pair can overlap another. So
  // FESC TFESC TFEND still gives FESC DC, never FEND. The bytes between two FESC are copied
  // whole: most frames hold one escape or none.
  const std::size_t n = bytes.size();
  out.resize(n);
  const std::uint8_t* const in = bytes.data();
  std::uint8_t* at = out.data();
  for (std::size_t i = 0; i < n;) {
    const void* fesc = std::memchr(in + i, kFesc, n - i);
    const std::size_t next =
        fesc ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(fesc) - in) : n;
    std::memcpy(at, in + i, next - i);
    at += next - i;
    if (next == n) break;
    const std::uint8_t after = next + 1 < n ? in[next + 1] : 0;
    if (after == kTfend || after == kTfesc) {
      *at++ = after == kTfend ? kFend : kFesc;
      i = next + 2;
    } else {
      *at++ = kFesc;
      i = next + 1;
    }
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
}

std::vector<std::uint8_t> KissUnescape(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  KissUnescapeInto(bytes, out);
  return out;
}

void KissTimestampTake(std::string& timestamp, std::span<const std::uint8_t> frame) {
  if (frame.size() == kNumericTimestampLength) {
    std::uint64_t milliseconds = 0;
    for (std::size_t k = 1; k < kNumericTimestampLength; ++k) {
      milliseconds = milliseconds << 8 | frame[k];
    }
    timestamp = UnixTimeText(static_cast<double>(milliseconds) / 1000.0);
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(frame.data()), frame.size());
  const std::size_t utc = text.find("UTC");
  if (utc == std::string_view::npos || utc < kUtcOffsetInText) return;
  timestamp.assign(text.substr(utc - kUtcOffsetInText, kTextTimestampLength));
}

bool KissTelemetryFrame(std::span<const std::uint8_t> frame, std::string& hex) {
  const std::size_t n = frame.size();
  if (n != kDataFrameLength && n != kLiveDataFrameLength) return false;
  // Where the mark stands in place its hex text holds it; only other frames need the text.
  if (TelemetryMarkInPlace(frame)) return true;
  hex.clear();
  AppendHex(hex, frame.data() + 1, n - 1);
  return hex.find(kTelemetryMark) != std::string::npos;
}

std::unique_ptr<FileRead> KissCaptureRead(SessionState& state, FrameState& frame,
                                          DisplayHooks& hooks, OpenedInput input,
                                          std::size_t piece_size) {
  return std::make_unique<KissCaptureReader>(state, frame, hooks, std::move(input), piece_size);
}

int KissCaptureDecode(SessionState& state, FrameState& frame, DisplayHooks& hooks,
                      std::span<const std::uint8_t> capture) {
  // One piece, its frames handed on in place.
  LoadStart(hooks, static_cast<std::int64_t>(capture.size()));
  CaptureFrames frames(state, frame, hooks);
  frames.Feed(capture, 0);
  LoadEnd(state, hooks);
  return frames.RefusedTake();
}

}  // namespace zavaz3
