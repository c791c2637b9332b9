// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TelemetryDecoder.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/FieldReaders.h"

namespace zavaz3 {

namespace {

// The field as the readers of FieldReaders.h give it, in whole numbers rather than through
// doubles: every frame of a capture reads fourteen fields.
template <FieldReader reader>
std::int32_t ReadField(const std::uint8_t* f, int i) {
  const auto at = [&f, i](int k) { return static_cast<std::int32_t>(f[i + k]); };
  if constexpr (reader == FieldReader::U8) {
    return at(0);
  } else if constexpr (reader == FieldReader::S8) {
    return at(0) <= 127 ? at(0) : at(0) - 256;
  } else if constexpr (reader == FieldReader::U16BE) {
    return at(0) << 8 | at(1);
  } else if constexpr (reader == FieldReader::S16BE) {
    return (at(0) <= 127 ? at(0) : at(0) - 256) * 256 + at(1);
  } else {
    static_assert(reader == FieldReader::U24BE);
    return at(0) << 16 | at(1) << 8 | at(2);
  }
}

// Every field read with its reader chosen when compiling: no branch per field at run time.
template <std::size_t... k>
void ReadFields(const std::uint8_t* f, RawValues& raw, std::index_sequence<k...>) {
  ((raw[k] = ReadField<kParameters[k].reader>(f, kParameters[k].frame_index)), ...);
}

std::string_view SourceText(const FrameBuffer& f, int first) {
  return {reinterpret_cast<const char*>(&f[first]), kSourceTextLength};
}

// "<timestamp> | <hex>\r\n", made on the stack when it fits: a frame's line then costs no
// allocation.
void MonitorLineWrite(std::string_view timestamp, std::string_view hex, DisplayHooks& hooks) {
  constexpr std::string_view kBetween = " | ";
  constexpr std::string_view kEnd = "\r\n";
  const std::size_t size = timestamp.size() + kBetween.size() + hex.size() + kEnd.size();
  std::array<char, 512> buffer;
  if (size > buffer.size()) {
    std::string line;
    line.reserve(size);
    line.append(timestamp).append(kBetween).append(hex).append(kEnd);
    hooks.MonitorAppend(line);
    return;
  }
  char* at = buffer.data();
  for (const std::string_view part : {timestamp, kBetween, hex, kEnd}) {
    std::memcpy(at, part.data(), part.size());
    at += part.size();
  }
  hooks.MonitorAppend({buffer.data(), size});
}

}  // namespace

bool DecodeTelemetryFrame(SessionState& state, const FrameState& frame, DisplayHooks& hooks,
                          std::string_view observer) {
  if (state.records.Full()) return false;
  MonitorLineWrite(frame.timestamp, frame.hex, hooks);

  RawValues raw;
  TelemetryFieldsRead(frame.bytes.data(), raw);
  state.records.AppendRaw(frame.timestamp, SourceText(frame.bytes, kSourceCallIndex),
                          SourceText(frame.bytes, kSourceNameIndex), raw, observer);
  hooks.NavigatorSetMax(state.records.Count());
  return true;
}

void TelemetryFieldsRead(const std::uint8_t* bytes, RawValues& raw) {
  ReadFields(bytes, raw, std::make_index_sequence<kParameterCount>{});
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
