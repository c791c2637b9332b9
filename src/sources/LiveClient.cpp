// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/LiveClient.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "sources/Kiss.h"

namespace zavaz3 {

namespace {

// Ten characters: substr takes the date part of a timestamp that begins yyyy-MM-dd, and takes a
// shorter timestamp whole.
constexpr std::size_t kDateLength = 10;  // "yyyy-MM-dd" at the start of a timestamp

// Control bytes of both ranges (below 0x20, and 0x7F to 0x9F) and the reserved characters are
// unsafe; Latin-1 letters from 0xA0 up pass and become UTF-8 later.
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
      // Each byte from 0x80 up becomes two bytes, which is why the reserve is doubled: 0xE9, for
      // example, gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
      out.push_back(static_cast<char8_t>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char8_t>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Every FEND is removed wherever it lies, the rest is unescaped, then the first byte (the command
// byte) is dropped; an empty or all-FEND frame gives an empty payload.
std::vector<std::uint8_t> LivePayload(std::span<const std::uint8_t> frame) {
  std::vector<std::uint8_t> bare;
  bare.reserve(frame.size());
  std::copy_if(frame.begin(), frame.end(), std::back_inserter(bare),
               [](std::uint8_t b) { return b != kFend; });
  std::vector<std::uint8_t> payload = KissUnescape(bare);
  if (!payload.empty()) payload.erase(payload.begin());
  return payload;
}

// A dropped frame changes no state; a frame that passes writes the timestamp, frame indexes 1 to
// 101 and the hex text before DecodeTelemetryFrame decides between Decoded and Refused.
LiveFrameOutcome LiveFrameDecode(SessionState& state, DisplayHooks& hooks, ClockSource& clock,
                                 std::span<const std::uint8_t> frame) {
  // Unescaping at most halves a frame: most of what a stream carries is told apart by its
  // length alone, without a copy.
  if (frame.size() < kLivePayloadLength + 1) return LiveFrameOutcome::Dropped;
  // Each escape pair unescapes to one byte, so more than 204 non-FEND bytes cannot give the 102
  // bytes of command byte and payload.
  const auto bare = frame.size() - std::count(frame.begin(), frame.end(), kFend);
  if (bare > 2 * (kLivePayloadLength + 1)) return LiveFrameOutcome::Dropped;
  const std::vector<std::uint8_t> payload = LivePayload(frame);
  if (payload.size() != kLivePayloadLength) return LiveFrameOutcome::Dropped;
  state.frame_timestamp = FrameTimestampNow(clock);
  std::copy(payload.begin(), payload.end(), state.frame.begin() + 1);
  state.frame_hex.clear();
  AppendHex(state.frame_hex, payload.data(), payload.size());
  return DecodeTelemetryFrame(state, hooks) ? LiveFrameOutcome::Decoded : LiveFrameOutcome::Refused;
}

// Replaces byte for byte, so the text keeps its length.
std::string FileNameSafe(std::string_view text) {
  std::string safe(text);
  std::replace_if(
      safe.begin(), safe.end(),
      [](char c) { return UnsafeInFileName(static_cast<unsigned char>(c)); }, '_');
  return safe;
}

// Gives folder/<date>_<label>.kss, where a label "a/b" becomes "a_b"; the name is converted from
// Latin-1 to UTF-8 only after both parts are made safe.
std::filesystem::path DailyCapturePath(const std::filesystem::path& folder,
                                       std::string_view timestamp, std::string_view source_label) {
  std::string name = FileNameSafe(timestamp.substr(0, kDateLength));
  name.append("_").append(FileNameSafe(source_label)).append(".kss");
  return folder / std::filesystem::path(Latin1ToUtf8(name));
}

// Framed with a FEND on each side and escapes kept as received, so the file reads back as a framed
// KISS stream, entry by entry.
std::vector<std::uint8_t> DailyCaptureEntry(std::span<const std::uint8_t> frame) {
  std::vector<std::uint8_t> entry;
  entry.reserve(frame.size() + 2);
  entry.push_back(kFend);
  entry.insert(entry.end(), frame.begin(), frame.end());
  entry.push_back(kFend);
  return entry;
}

std::optional<std::string> DailyCaptureAppend(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> entry) {
  // Cleared so that a value left by an earlier call is not reported as this failure; it is saved
  // after fwrite because fclose may set it again.
  errno = 0;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "ab"),
                                                       &std::fclose);
  bool written = file && std::fwrite(entry.data(), 1, entry.size(), file.get()) == entry.size();
  const int error = errno;
  // fclose runs whenever the file opened, even after a short write, and a failure at close, such
  // as a buffered write failing, also counts.
  written = file && std::fclose(file.release()) == 0 && written;
  if (written) return std::nullopt;
  // The latest errno is preferred, then the one saved after fwrite; with neither set, the generic
  // text is returned.
  const int reason = errno != 0 ? errno : error;
  return reason != 0 ? std::generic_category().message(reason) : std::string("write error");
}

std::string DailyCaptureStatus(std::size_t byte_count, const std::filesystem::path& path,
                               const std::optional<std::string>& failure) {
  std::string status = std::to_string(byte_count);
  if (!failure) return status.append(kDailyCaptureAddedText).append(path.string());
  return status.append(kDailyCaptureFailedText).append(path.string()).append(": ").append(*failure);
}

// Works in two passes: each frame is decoded as soon as it is cut, then, with the label asked
// once, each used entry is appended in order. Returns the frames used, decoded or refused; with
// none, nothing is refreshed or shown.
int TcpDataArrived(SessionState& state, DisplayHooks& hooks, LiveContext& live,
                   std::span<const std::uint8_t> arrival) {
  // The daily file entries of the frames used, one after the other; no more than the arrival
  // and the frame it completes.
  std::vector<std::uint8_t> entries;
  std::vector<std::size_t> entry_sizes;
  bool decoded = false;
  bool refused = false;
  KissStreamSplit(live.stream, arrival, [&](std::span<const std::uint8_t> frame, std::size_t) {
    const LiveFrameOutcome outcome = LiveFrameDecode(state, hooks, *live.clock, frame);
    if (outcome == LiveFrameOutcome::Dropped) return;
    decoded |= outcome == LiveFrameOutcome::Decoded;
    refused |= outcome == LiveFrameOutcome::Refused;
    // Kept in the daily file even past the record limit.
    const std::vector<std::uint8_t> entry = DailyCaptureEntry(frame);
    entries.insert(entries.end(), entry.begin(), entry.end());
    entry_sizes.push_back(entry.size());
  });
  if (entry_sizes.empty()) return 0;
  // One refresh for the whole arrival: the panel ends in the same state as after one per frame.
  if (decoded) hooks.PanelRefreshLive();
  const std::string label = hooks.SourceLabelText();
  std::size_t at = 0;
  for (const std::size_t size : entry_sizes) {
    const std::span<const std::uint8_t> entry(entries.data() + at, size);
    at += size;
    // The path comes from a fresh clock reading for each entry, so entries of one arrival can land
    // in two daily files if the date changes between them.
    const std::filesystem::path path =
        DailyCapturePath(live.capture_folder, FrameTimestampNow(*live.clock), label);
    // Each entry replaces the status line, so only the last capture line stays; its byte count
    // includes the two FENDs.
    hooks.StatusSet(DailyCaptureStatus(entry.size(), path, DailyCaptureAppend(path, entry)));
  }
  // The reason records stopped stays in view rather than the capture line that followed it.
  if (refused) hooks.StatusSet(kRecordLimitMessage);
  return static_cast<int>(entry_sizes.size());
}

// The enum value indexes the table directly, so the rows must follow ConnectionState's numbering;
// a value of 10 or more gives a default view.
ConnectionStateView ConnectionStateText(ConnectionState state) {
  constexpr LampColour kGrey{192, 192, 192};
  constexpr LampColour kYellow{255, 255, 0};
  constexpr LampColour kGreen{0, 255, 0};
  constexpr LampColour kRed{255, 0, 0};
  static constexpr std::array<std::pair<std::string_view, LampColour>, 10> kStates{{
      {"Closed", kGrey},
      {"Open", kYellow},
      {"Listening", kYellow},
      {"Connection pending", kYellow},
      {"Resolving host", kYellow},
      {"Host resolved", kYellow},
      {"Connecting", kYellow},
      {"Connected", kGreen},
      {"Peer is closing the connection", kYellow},
      {"Error", kRed},
  }};
  const auto n = static_cast<std::size_t>(state);
  if (n >= kStates.size()) return {};
  return {kStates[n].first, kStates[n].second};
}

}  // namespace zavaz3
