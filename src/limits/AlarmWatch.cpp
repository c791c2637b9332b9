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

}  // namespace

AlarmWatch::AlarmWatch(const LimitsTable& limits) : limits_(&limits) {
  for (int k = 0; k < kParameterCount; ++k) {
    const ParameterLimits& p = limits.parameters[k];
    if (!p.Any()) continue;
    const bool ranges_only = (!p.warning || p.warning->range) && (!p.critical || p.critical->range);
    const auto [wl, wh] = Bounds(p.warning);
    const auto [cl, ch] = Bounds(p.critical);
    checks_.push_back({k, p.after, &p, ranges_only, {wl, wh, cl, ch}});
  }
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
  for (const Check& check : checks_) {
    const int k = check.k;
    const double v = values[k];
    const AlarmLevel now = LevelOf(check, v);
    Follow& f = follow_[k];
    if (now == AlarmLevel::Ok && f.outside == 0) continue;  // in limits, and was: most records
    // Counted up to `after` only: a receiver that runs for years must not overflow them.
    f.outside = now >= AlarmLevel::Warning ? std::min(f.outside + 1, check.after) : 0;
    f.critical = now == AlarmLevel::Critical ? std::min(f.critical + 1, check.after) : 0;
    const AlarmLevel level = f.critical >= check.after  ? AlarmLevel::Critical
                             : f.outside >= check.after ? AlarmLevel::Warning
                                                        : AlarmLevel::Ok;
    levels.Set(k, level);
    if (level == f.level) continue;
    f.level = level;
    events.push_back({number, {}, k, v, level});
  }
  return levels;
}

void AlarmWatch::Reset() {
  follow_.fill({});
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
