// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxLines.h"

#include <charconv>
#include <cmath>

#include "core/TelemetryDecoder.h"
#include "influx/InfluxText.h"

namespace zavaz3 {

namespace {

// Milliseconds whose nanoseconds, plus a count below a million, InfluxDB keeps: it refuses the
// two least and the greatest 64-bit values.
constexpr std::int64_t kLatestMs = 9'223'372'036'853;
constexpr std::int64_t kEarliestMs = -9'223'372'036'854;
// The bounds keep `ms * kNsPerMs + n` inside int64 for any n below a million: 9'223'372'036'853 ms
// gives 9'223'372'036'853'000'000 ns, and adding 999'999 still stays below the int64 maximum.
constexpr std::int64_t kNsPerMs = 1'000'000;

// Series kept for their counts beyond which those of earlier milliseconds are dropped: a record
// of a run never shares its millisecond with them again.
constexpr std::size_t kSeriesKept = 1024;

bool TimeFits(std::int64_t time_ms) {
  return time_ms >= kEarliestMs && time_ms <= kLatestMs;
}

// measurement[,parameter=key],source=…[,station=…]: the tags in the order of their keys, as
// InfluxDB keeps them. An empty station is left out, as the protocol has no empty tag value.
void SeriesAppend(std::string& out, std::string_view measurement, std::string_view parameter,
                  InfluxSource source, std::string_view station) {
  InfluxMeasurementAppend(out, measurement);
  if (!parameter.empty()) InfluxTagAppend(out.append(",parameter="), parameter);
  InfluxTagAppend(out.append(",source="), InfluxSourceWord(source));
  if (!station.empty()) InfluxTagAppend(out.append(",station="), station, kInfluxStationMaxBytes);
}

void NumberAppend(std::string& out, double value) {
  out.append(ValueText(value, '.'));
}

void TimeAppend(std::string& out, std::int64_t ns) {
  // An int64 in decimal is at most 20 characters with its sign, so 24 bytes is enough.
  char buffer[24];
  out.push_back(' ');
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, ns).ptr);
  out.push_back('\n');
}

struct FieldKeys {
  std::array<std::string, kParameterCount> value;
  std::array<std::string, kParameterCount> word;
};

// The escaped field keys are built once and shared by every line: "<key>" and "<key>_word" for
// each parameter.
const FieldKeys& Keys() {
  static const FieldKeys keys = [] {
    FieldKeys k;
    for (int p = 0; p < kParameterCount; ++p) {
      InfluxTagAppend(k.value[p], ParameterKey(p));
      InfluxTagAppend(k.word[p], ParameterKey(p) + "_word");
    }
    return k;
  }();
  return keys;
}

}  // namespace

std::string_view InfluxSourceWord(InfluxSource source) {
  switch (source) {
    case InfluxSource::Modem:
      return "modem";
    case InfluxSource::File:
      return "file";
    case InfluxSource::Satnogs:
      return "satnogs";
  }
  // Reached only for a value outside the enum's named ones.
  return "file";
}

std::string InfluxStation(std::string_view observer, std::string_view source_call) {
  return observer.empty() ? InfluxLatin1Text(source_call) : std::string(observer);
}

std::int64_t InfluxLines::Nanoseconds(std::string_view series, std::int64_t time_ms) {
  // Pruning happens only when the time moves past the newest one and kSeriesKept series are held.
  // It drops every series whose last point is earlier than time_ms; the run goes forward, so those
  // milliseconds do not recur.
  if (last_.empty() || time_ms > newest_ms_) {
    if (last_.size() >= kSeriesKept) {
      std::erase_if(last_, [time_ms](const auto& entry) { return entry.second.ms < time_ms; });
    }
    newest_ms_ = time_ms;
  }
  auto found = last_.find(series);
  if (found == last_.end()) {
    last_.emplace(std::string(series), Last{time_ms, 0});
    return time_ms * kNsPerMs;
  }
  Last& last = found->second;
  // A repeat of the same millisecond adds one nanosecond; any other millisecond starts again at 0.
  // Three points at 1000 ms get 1'000'000'000, 1'000'000'001 and 1'000'000'002 ns.
  last.n = last.ms == time_ms ? last.n + 1 : 0;
  last.ms = time_ms;
  return time_ms * kNsPerMs + last.n;
}

bool InfluxLines::RecordAppend(std::string& out, std::int64_t time_ms,
                               const std::array<double, kParameterCount>& values,
                               InfluxSource source, std::string_view station) {
  if (!TimeFits(time_ms)) return false;
  const std::size_t start = out.size();
  // The escaped series text is rebuilt only when the source or station changes.
  if (series_.text.empty() || series_.source != source || series_.station != station) {
    series_ = {source, std::string(station), {}};
    SeriesAppend(series_.text, kInfluxMeasurement, {}, source, station);
  }
  out.append(series_.text);
  const std::size_t series_end = out.size();
  const FieldKeys& keys = Keys();
  char separator = ' ';
  for (int k = 0; k < kParameterCount; ++k) {
    const double v = values[k];
    // NaN and infinities are skipped, so the `!=` below compares finite values only.
    if (!std::isfinite(v)) continue;
    FieldsKept& kept = fields_[static_cast<std::size_t>(k)];
    // The field text is reused unchanged while a parameter repeats its last value.
    if (kept.text.empty() || kept.value != v) {
      kept.value = v;
      kept.text.assign(keys.value[k]).append("=").append(ValueText(v, '.'));
      if (const StatusWord* word = StatusWordOf(k, v)) {
        InfluxStringAppend(kept.text.append(",").append(keys.word[k]).append("="), word->word);
      }
    }
    out.push_back(separator);
    out.append(kept.text);
    separator = ',';
  }
  // The separator is still ' ' only when no value was finite; out is cut back so that nothing is
  // appended.
  if (separator == ' ') {  // a point needs a field
    out.resize(start);
    return false;
  }
  const std::string_view series = std::string_view(out).substr(start, series_end - start);
  // Nanoseconds runs before TimeAppend grows `out`, so `series` still points at valid text when
  // Nanoseconds copies it as a map key.
  TimeAppend(out, Nanoseconds(series, time_ms));
  return true;
}

bool InfluxLines::AlarmAppend(std::string& out, std::int64_t time_ms, const AlarmEvent& event,
                              const LimitsTable& limits, InfluxSource source,
                              std::string_view station) {
  const int k = event.parameter;
  // The range check on k also guards the lookups in ParameterKey and limits.parameters.
  if (!TimeFits(time_ms) || !std::isfinite(event.value) || k < 0 || k >= kParameterCount) {
    return false;
  }
  const std::size_t start = out.size();
  // The parameter tag makes each parameter's alarms a series of its own, with its own count of
  // shared milliseconds.
  SeriesAppend(out, kInfluxAlarmMeasurement, ParameterKey(k), source, station);
  const std::size_t series_end = out.size();
  InfluxStringAppend(out.append(" level="), AlarmLevelWord(event.level));
  NumberAppend(out.append(",value="), event.value);
  InfluxStringAppend(out.append(",limit="), LimitText(limits.parameters[k], k, event.level, '.'));
  const std::string_view series = std::string_view(out).substr(start, series_end - start);
  TimeAppend(out, Nanoseconds(series, time_ms));
  return true;
}

}  // namespace zavaz3
