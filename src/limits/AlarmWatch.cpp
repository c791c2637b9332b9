// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits/AlarmWatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace zavaz3 {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The range of a rule as two bounds outside which a value raises it, as LimitRule::Raises has
// them; no rule or no bound is an infinite one.
std::pair<double, double> Bounds(const std::optional<LimitRule>& rule) {
  if (!rule) return {-kInfinity, kInfinity};
  return {rule->low ? *rule->low - LimitSlack(*rule->low) : -kInfinity,
          rule->high ? *rule->high + LimitSlack(*rule->high) : kInfinity};
}

constexpr std::int64_t kRawLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kRawHighest = std::numeric_limits<std::int32_t>::max();

constexpr bool ScalesArePositive() {
  for (const ParameterSpec& p : kParameters) {
    if (!(p.scale > 0)) return false;
  }
  return true;
}
// A greater raw value never gives a smaller value, so that the raw values a bound lets pass are
// an interval.
static_assert(ScalesArePositive());

// Raw value r of parameter k, one of the store's, as the store gives its value.
double Scaled(int k, std::int64_t r) {
  return ScaledValue(k, static_cast<std::int32_t>(r));
}

// The least raw value from which `holds` holds, as it does for every greater one; kRawHighest + 1
// when it holds for none.
template <class Holds>
std::int64_t FirstHolding(Holds holds) {
  std::int64_t low = kRawLowest;
  std::int64_t high = kRawHighest + 1;
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (holds(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

}  // namespace

AlarmWatch::AlarmWatch(const LimitsTable& limits) : limits_(&limits) {
  quiet_span_.fill(std::numeric_limits<std::uint32_t>::max());
  for (int k = 0; k < kParameterCount; ++k) {
    const ParameterLimits& p = limits.parameters[k];
    if (!p.Any()) continue;
    QuietRawSet(k, p);
    const bool ranges_only = (!p.warning || p.warning->range) && (!p.critical || p.critical->range);
    const auto [wl, wh] = Bounds(p.warning);
    const auto [cl, ch] = Bounds(p.critical);
    checks_.push_back({k, p.after, &p, ranges_only, {wl, wh, cl, ch}});
  }
}

// The raw values that no rule of p raises, found with the very comparisons LevelOf makes on the
// scaled value: each one's raw values are an interval, as the scaled values grow with them.
void AlarmWatch::QuietRawSet(int k, const ParameterLimits& p) {
  std::int64_t low = kRawLowest;
  std::int64_t high = kRawHighest;
  for (const std::optional<LimitRule>* rule : {&p.warning, &p.critical}) {
    if (!*rule) continue;
    const LimitRule& r = **rule;
    if (r.range && r.low) {
      const double bound = *r.low - LimitSlack(*r.low);
      low =
          std::max(low, FirstHolding([&](std::int64_t raw) { return !(Scaled(k, raw) < bound); }));
    }
    if (r.range && r.high) {
      const double bound = *r.high + LimitSlack(*r.high);
      high = std::min(high,
                      FirstHolding([&](std::int64_t raw) { return Scaled(k, raw) > bound; }) - 1);
    }
    if (r.range) continue;
    for (const double value : r.values) {
      // |v - value| <= slack, as LimitRule::Raises asks it, in two halves.
      const double slack = LimitSlack(value);
      const std::int64_t first =
          FirstHolding([&](std::int64_t raw) { return Scaled(k, raw) - value >= -slack; });
      const std::int64_t last =
          FirstHolding([&](std::int64_t raw) { return !(Scaled(k, raw) - value <= slack); }) - 1;
      if (first <= last) {
        spots_.push_back({k, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)});
      }
    }
  }
  if (low > high) {
    never_quiet_ = true;
    return;
  }
  quiet_low_[k] = static_cast<std::uint32_t>(low);
  quiet_span_[k] = static_cast<std::uint32_t>(high - low);
}

bool AlarmWatch::Quiet(const RawValues& raw) const {
  if (!settled_ || never_quiet_) return false;
  // No branch a parameter (the compiler compares several at once): most records have every one
  // inside.
  std::uint32_t outside = 0;
  for (int k = 0; k < kParameterCount; ++k) {
    outside |= static_cast<std::uint32_t>(raw[k]) - quiet_low_[k] > quiet_span_[k] ? 1U : 0U;
  }
  for (const RawSpot& spot : spots_) {
    outside |= raw[spot.k] >= spot.low && raw[spot.k] <= spot.high ? 1U : 0U;
  }
  return outside == 0;
}

AlarmLevel AlarmWatch::LevelOf(const Check& check, double v) const {
  if (!check.ranges_only) return check.limits->LevelOf(v);
  const std::array<double, 4>& b = check.bounds;
  if (v < b[2] || v > b[3]) return AlarmLevel::Critical;
  if (v < b[0] || v > b[1]) return AlarmLevel::Warning;
  return AlarmLevel::Ok;
}

RecordLevels AlarmWatch::Evaluate(const TelemetryRecord& record, std::int64_t number,
                                  std::vector<AlarmEvent>& events) {
  const std::size_t before = events.size();
  const RecordLevels levels = Evaluate(record.values, number, events);
  for (std::size_t e = before; e < events.size(); ++e) events[e].time = record.timestamp;
  return levels;
}

RecordLevels AlarmWatch::Evaluate(const std::array<double, kParameterCount>& values,
                                  std::int64_t number, std::vector<AlarmEvent>& events) {
  RecordLevels levels;
  bool counting = false;
  for (const Check& check : checks_) {
    const int k = check.k;
    const double v = values[k];
    const AlarmLevel now = LevelOf(check, v);
    Follow& f = follow_[k];
    if (now == AlarmLevel::Ok && f.outside == 0) continue;  // in limits, and was: most records
    // Counted up to `after` only: a receiver that runs for years must not overflow them.
    f.outside = now >= AlarmLevel::Warning ? std::min(f.outside + 1, check.after) : 0;
    f.critical = now == AlarmLevel::Critical ? std::min(f.critical + 1, check.after) : 0;
    counting = counting || f.outside != 0;
    const AlarmLevel level = f.critical >= check.after  ? AlarmLevel::Critical
                             : f.outside >= check.after ? AlarmLevel::Warning
                                                        : AlarmLevel::Ok;
    levels.Set(k, level);
    if (level == f.level) continue;
    f.level = level;
    events.push_back({number, {}, k, v, level});
  }
  settled_ = !counting;
  return levels;
}

void AlarmWatch::Reset() {
  follow_.fill({});
  settled_ = true;
}

bool AlarmQueue::Push(AlarmEvent event) {
  const bool room = waiting_.size() < kLimit;
  if (!room) waiting_.pop_front();
  waiting_.push_back(std::move(event));
  return room;
}

std::optional<AlarmEvent> AlarmQueue::Pop() {
  if (waiting_.empty()) return std::nullopt;
  AlarmEvent event = std::move(waiting_.front());
  waiting_.pop_front();
  return event;
}

std::vector<std::pair<std::string, std::string>> AlarmEnvironment(const AlarmEvent& event,
                                                                  const LimitsTable& limits,
                                                                  char decimal_separator) {
  const int k = event.parameter;
  return {
      {"ZAVAZ3_TIME", event.time},
      {"ZAVAZ3_RECORD", std::to_string(event.record)},
      {"ZAVAZ3_PARAMETER", std::string(kParameters[k].name)},
      {"ZAVAZ3_VALUE", ValueBoxText(k, event.value, decimal_separator)},
      {"ZAVAZ3_LEVEL", std::string(AlarmLevelWord(event.level))},
      {"ZAVAZ3_LIMIT", LimitText(limits.parameters[k], k, event.level, decimal_separator)},
  };
}

void AlarmCsvHeaderWrite(std::ostream& out) {
  out << "time;record;parameter;value;level;limit\r\n";
}

void AlarmCsvRowText(std::string& line, const AlarmEvent& event, const LimitsTable& limits,
                     char decimal_separator) {
  const int k = event.parameter;
  line.assign(event.time).append(";").append(std::to_string(event.record)).append(";");
  line.append(kParameters[k].name).append(";");
  line.append(ValueBoxText(k, event.value, decimal_separator)).append(";");
  line.append(AlarmLevelWord(event.level)).append(";");
  line.append(LimitText(limits.parameters[k], k, event.level, decimal_separator)).append("\r\n");
}

}  // namespace zavaz3

namespace zavaz3 {

void AlarmCsvWrite(std::ostream& out, const RecordStore& records, int last_record,
                   const LimitsTable& limits, char decimal_separator) {
  AlarmCsvHeaderWrite(out);
  AlarmWatch watch(limits);
  std::vector<AlarmEvent> events;
  std::string line;
  std::array<double, kParameterCount> values;
  for (int n = 1; n <= last_record; ++n) {
    const RawValues* raw = records.RawRead(n);
    if (raw != nullptr && watch.Quiet(*raw)) continue;
    events.clear();
    records.ValuesRead(n, values);
    watch.Evaluate(values, n, events);
    for (AlarmEvent& event : events) {
      records.TimestampAppend(n, event.time);
      AlarmCsvRowText(line, event, limits, decimal_separator);
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
  }
}

}  // namespace zavaz3
