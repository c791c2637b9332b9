// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebJson.h"

#include "core/TelemetryDecoder.h"
#include "web/WebText.h"

namespace zavaz3 {

namespace {

nlohmann::json RuleJson(const std::optional<LimitRule>& rule) {
  if (!rule) return nullptr;
  nlohmann::json json = nlohmann::json::object();
  if (!rule->range) {
    json["values"] = rule->values;
    return json;
  }
  if (rule->low) json["low"] = *rule->low;
  if (rule->high) json["high"] = *rule->high;
  return json;
}

nlohmann::json TimeJson(std::optional<std::int64_t> ms) {
  return ms ? nlohmann::json(IsoTimeText(*ms)) : nlohmann::json(nullptr);
}

// The value of parameter k as the page shows it; the limit and the reason outside ok.
void ValueFill(nlohmann::json& json, int k, double v, AlarmLevel level, const LimitsTable& limits,
               char decimal_separator) {
  json["value"] = v;
  json["csv"] = ValueText(v, decimal_separator);
  if (const StatusWord* word = StatusWordOf(k, v)) json["word"] = word->word;
  json["level"] = AlarmLevelWord(level);
  if (level == AlarmLevel::Ok) return;
  const ParameterLimits& p = limits.parameters[k];
  json["limit"] = Utf8FromLatin1(LimitText(p, k, level, decimal_separator));
  json["reason"] = Utf8FromLatin1(AlarmReason(p, k, v, level, decimal_separator));
}

}  // namespace

nlohmann::json ParametersJson(const LimitsTable& limits) {
  nlohmann::json parameters = nlohmann::json::array();
  for (int k = 0; k < kParameterCount; ++k) {
    const ParameterSpec& spec = kParameters[k];
    nlohmann::json words = nlohmann::json::array();
    for (const StatusWord& w : kStatusWords) {
      if (w.set == spec.words) words.push_back({{"value", w.value}, {"word", w.word}});
    }
    const ParameterLimits& p = limits.parameters[k];
    parameters.push_back(
        {{"index", k},
         {"name", spec.name},
         {"key", ParameterKey(k)},
         {"unit", Utf8FromLatin1(spec.unit)},
         {"group", spec.group == kNoGroup ? nlohmann::json(nullptr) : nlohmann::json(spec.group)},
         {"words", std::move(words)},
         {"warning", RuleJson(p.warning)},
         {"critical", RuleJson(p.critical)}});
  }
  nlohmann::json groups = nlohmann::json::array();
  for (const ParameterGroup& group : kParameterGroups) {
    nlohmann::json members = nlohmann::json::array();
    for (const int k : group.Members()) members.push_back(k);
    groups.push_back({{"members", std::move(members)}});
  }
  return {{"parameters", std::move(parameters)}, {"groups", std::move(groups)}};
}

nlohmann::json RecordJson(const RecordView& record, const LimitsTable& limits,
                          char decimal_separator) {
  nlohmann::json parameters = nlohmann::json::array();
  for (int k = 0; k < kParameterCount; ++k) {
    nlohmann::json value = {{"key", ParameterKey(k)}};
    ValueFill(value, k, record.values[k], record.levels.Of(k), limits, decimal_separator);
    parameters.push_back(std::move(value));
  }
  return {{"number", record.number},
          {"time", TimeJson(record.ms)},
          {"ms", record.ms ? nlohmann::json(*record.ms) : nlohmann::json(nullptr)},
          {"source", Utf8FromLatin1(record.source)},
          {"parameters", std::move(parameters)}};
}

nlohmann::json AlarmJson(const AlarmEvent& event, std::optional<std::int64_t> ms,
                         const LimitsTable& limits, char decimal_separator) {
  nlohmann::json json = {{"number", event.record},
                         {"time", TimeJson(ms)},
                         {"ms", ms ? nlohmann::json(*ms) : nlohmann::json(nullptr)},
                         {"parameter", kParameters[event.parameter].name},
                         {"key", ParameterKey(event.parameter)}};
  ValueFill(json, event.parameter, event.value, event.level, limits, decimal_separator);
  // Back to ok, the alarm rows name the limit the value is now inside.
  if (event.level == AlarmLevel::Ok) {
    json["limit"] = Utf8FromLatin1(LimitText(limits.parameters[event.parameter], event.parameter,
                                             event.level, decimal_separator));
  }
  return json;
}

}  // namespace zavaz3
