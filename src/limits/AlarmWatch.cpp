// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits/AlarmWatch.h"

#include <ostream>

namespace zavaz3 {

RecordLevels AlarmWatch::Evaluate(const TelemetryRecord& record, std::int64_t number,
                                  std::vector<AlarmEvent>& events) {
  RecordLevels levels;
  for (int k = 0; k < kParameterCount; ++k) {
    const ParameterLimits& limits = limits_->parameters[k];
    if (!limits.Any()) continue;
    const double v = record.values[k];
    const AlarmLevel now = limits.LevelOf(v);
    Follow& f = follow_[k];
    f.outside = now >= AlarmLevel::Warning ? f.outside + 1 : 0;
    f.critical = now == AlarmLevel::Critical ? f.critical + 1 : 0;
    const AlarmLevel level = f.critical >= limits.after  ? AlarmLevel::Critical
                             : f.outside >= limits.after ? AlarmLevel::Warning
                                                         : AlarmLevel::Ok;
    levels.Set(k, level);
    if (level == f.level) continue;
    f.level = level;
    events.push_back({number, record.timestamp, k, v, level});
  }
  return levels;
}

void AlarmWatch::Reset() {
  follow_.fill({});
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
