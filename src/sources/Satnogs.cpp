// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/Satnogs.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/FieldReaders.h"
#include "core/TelemetryDecoder.h"
#include "sources/FileContent.h"

namespace zavaz3 {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTimestampLength = 19;
constexpr std::size_t kHexStart = 20;  // character 21, after the separator
constexpr std::string_view kCrLf = "\r\n";

bool NeedsCrLf(std::string_view content) {
  return content.find(kCrLf) == std::string_view::npos &&
         content.find('\n') != std::string_view::npos;
}

// Written beside the original and renamed over it, so that a failure never leaves half an
// export behind.
bool ReplaceFile(const std::string& path, std::string_view content) {
  // A file we may not write stays as it is, although its folder would let a rename replace it.
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> probe(std::fopen(path.c_str(), "r+b"),
                                                          &std::fclose);
    if (!probe) return false;
  }
  fs::path temporary(path);
  temporary += ".crlf-tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  std::error_code ec;
  if (std::fclose(out) != 0 || !written) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::permissions(temporary, fs::status(path, ec).permissions(), ec);
  fs::rename(temporary, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
  }
  return true;
}

// The content to decode, converted and written back where it has no CR LF; nothing when the
// file exists but could not be read or written, which ends the command.
std::optional<std::string> NormalizedContent(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::string();
  std::optional<std::string> content = ReadWholeFile(path);
  if (!content || !NeedsCrLf(*content)) return content;
  std::string converted = CrLfNormalized(*content);
  if (!ReplaceFile(path, converted)) return std::nullopt;
  return converted;
}

std::vector<std::string_view> LinesSplit(std::string_view content) {
  std::vector<std::string_view> lines;
  if (content.empty()) return lines;
  std::size_t start = 0;
  for (std::size_t at; (at = content.find(kCrLf, start)) != std::string_view::npos;
       start = at + kCrLf.size()) {
    lines.push_back(content.substr(start, at - start));
  }
  lines.push_back(content.substr(start));
  return lines;
}

std::string DecimalText(std::int64_t n) {
  char buffer[24];
  return {buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr};
}

void LineTake(SessionState& state, DisplayHooks& hooks, std::string_view line) {
  state.frame_timestamp.assign(line.substr(0, kTimestampLength));
  std::string_view hex = line.size() > kHexStart ? line.substr(kHexStart) : std::string_view{};
  // Current exports add columns after the frame: "…|848A…0000||Station".
  hex = hex.substr(0, hex.find('|'));
  state.frame_hex.assign(hex);
  const std::size_t count = (hex.size() + 1) / 2;
  for (std::size_t j = 1; j <= count && j < state.frame.size(); ++j) {
    state.frame[j] = static_cast<std::uint8_t>(HexPairValue(hex.substr(2 * (j - 1), 2)));
  }
  if (count == kTelemetryFrameLength) DecodeTelemetryFrame(state, hooks);
}

void ReadStart(DisplayHooks& hooks, const std::string& path) {
  hooks.BusyCursor(true);
  hooks.ProgressShow(true);
  hooks.MonitorAppend("file: " + path + "\r\n");
  hooks.PumpEvents();
}

void LinesDecode(SessionState& state, DisplayHooks& hooks, std::string_view content) {
  const std::vector<std::string_view> lines = LinesSplit(content);
  const std::int64_t u = static_cast<std::int64_t>(lines.size()) - 1;
  hooks.MonitorAppend("records from SatNOGS: " + DecimalText(u) + "\r\n");
  const std::vector<std::string_view> kept = ConsecutiveDuplicatesDrop(lines, hooks);
  const std::int64_t a = u < 1 ? u : static_cast<std::int64_t>(kept.size());
  hooks.MonitorAppend("after removing duplicates: " + DecimalText(a) + "\r\n\r\n");
  if (a >= 0) hooks.ProgressSetMax(a);
  // Backwards, and the last kept line is never taken: record 1 is the last decoded line.
  for (std::int64_t k = a - 1; k >= 1; --k) {
    hooks.ProgressSetValue(k);
    hooks.PumpEvents();
    LineTake(state, hooks, kept[k - 1]);
  }
  hooks.BusyCursor(false);
  hooks.PanelRefreshAfterLoad();
  hooks.ProgressShow(false);
}

}  // namespace

std::string CrLfNormalized(std::string_view content) {
  if (!NeedsCrLf(content)) return std::string(content);
  std::string converted;
  converted.reserve(content.size() + content.size() / 32);
  for (char c : content) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

bool SatnogsCsvNormalize(const std::string& path) {
  return NormalizedContent(path).has_value();
}

std::vector<std::string_view> ConsecutiveDuplicatesDrop(const std::vector<std::string_view>& lines,
                                                        DisplayHooks& hooks) {
  std::vector<std::string_view> kept;
  if (lines.size() < 2) return kept;
  kept.reserve(lines.size() - 1);
  kept.push_back(lines[1]);  // line 0 is never copied
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i] != kept.back()) kept.push_back(lines[i]);
    hooks.CounterSet(DecimalText(static_cast<std::int64_t>(i)));
  }
  return kept;
}

void SatnogsCsvDecode(SessionState& state, DisplayHooks& hooks, const std::string& path,
                      std::string_view content) {
  ReadStart(hooks, path);
  LinesDecode(state, hooks, content);
}

void SatnogsCsvRead(SessionState& state, DisplayHooks& hooks, const std::string& path) {
  ReadStart(hooks, path);
  const std::optional<std::string> content = ReadWholeFile(path);
  LinesDecode(state, hooks, content ? std::string_view(*content) : std::string_view{});
}

void OpenSatnogsCsvCommand(SessionState& state, DisplayHooks& hooks, FileSelection& selection,
                           FileDialog& dialog) {
  OpenCommandReset(state, hooks);
  if (!selection.Ask(dialog, hooks, kSatnogsFilter)) return;
  // A copy: a command run while a file is pumping events may replace the list.
  const std::vector<std::string> paths = selection.Paths();
  for (const std::string& path : paths) {
    state.current_file_path = path;
    hooks.StatusSet(path);
    const std::optional<std::string> content = NormalizedContent(path);
    if (!content) {
      // Unreadable, or not written back: the rest of the list is not read, and the status line
      // says why the load stopped here.
      hooks.StatusSet(path + std::string(kSatnogsStoppedMessage));
      return;
    }
    SatnogsCsvDecode(state, hooks, path, *content);
  }
}

}  // namespace zavaz3
