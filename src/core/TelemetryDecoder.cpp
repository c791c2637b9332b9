// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TelemetryDecoder.h"

#include <charconv>
#include <cmath>

#include "core/FieldReaders.h"

namespace zavaz3 {

namespace {

double ReadField(const FrameBuffer& f, const ParameterSpec& p) {
  switch (p.reader) {
    case FieldReader::U8:
      return ReadU8(f, p.frame_index);
    case FieldReader::S8:
      return ReadS8(f, p.frame_index);
    case FieldReader::U16BE:
      return ReadU16BE(f, p.frame_index);
    case FieldReader::S16BE:
      return ReadS16BE(f, p.frame_index);
    case FieldReader::U24BE:
      return ReadU24BE(f, p.frame_index);
  }
  return 0;
}

std::string_view SourceText(const FrameBuffer& f, int first) {
  return {reinterpret_cast<const char*>(&f[first]), kSourceTextLength};
}

}  // namespace

bool DecodeTelemetryFrame(SessionState& state, DisplayHooks& hooks) {
  if (state.records.Full()) return false;
  std::string line;
  line.reserve(state.frame_timestamp.size() + state.frame_hex.size() + 5);
  line.append(state.frame_timestamp).append(" | ").append(state.frame_hex).append("\r\n");
  hooks.MonitorAppend(line);

  RawValues raw;
  for (int k = 0; k < kParameterCount; ++k) {
    raw[k] = static_cast<std::int32_t>(ReadField(state.frame, kParameters[k]));
  }
  state.records.AppendRaw(state.frame_timestamp, SourceText(state.frame, kSourceCallIndex),
                          SourceText(state.frame, kSourceNameIndex), raw);
  hooks.NavigatorSetMax(state.records.Count());
  return true;
}

std::string RecordLimitMessage(int limit) {
  if (limit == RecordStore::kMaxRecords) return std::string(kRecordLimitMessage);
  return "Record limit of " + std::to_string(limit) +
         " reached: further telemetry frames are not decoded";
}

std::string ValueText(double value, char decimal_separator) {
  if (value == 0) return "0";  // also turns -0 into "0"
  char buffer[64];
  // Most values are whole numbers; printed as integers they come out the same, several times
  // faster, which counts in a CSV export of 32,767 records.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    return std::string(buffer, end);
  }
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text(buffer, ec == std::errc{} ? end : buffer);
  if (text.find('e') != std::string::npos) {
    // Far outside what a frame can carry; written out in full rather than with an exponent.
    auto [fixed_end, fixed_ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                      std::max(0, 14 - static_cast<int>(std::floor(std::log10(std::fabs(value))))));
    text.assign(buffer, fixed_ec == std::errc{} ? fixed_end : buffer);
    if (text.find('.') != std::string::npos) {
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
    }
  }
  for (char& c : text) {
    if (c == '.') c = decimal_separator;
  }
  return text;
}

}  // namespace zavaz3
