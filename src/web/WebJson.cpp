// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/TelemetryDecoder.h"
#include "web/WebText.h"

namespace zavaz3 {

namespace {

// No rule gives JSON null; a rule that is not a range gives only its "values"; a range gives "low"
// and "high", each left out when absent, so a range with neither becomes {}.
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
  // Null for an absent time, so the page can tell "unknown" from a real instant.
  return ms ? nlohmann::json(IsoTimeText(*ms)) : nlohmann::json(nullptr);
}

// The value of parameter k as the page shows it; the limit and the reason outside ok.
void ValueFill(nlohmann::json& json, int k, double v, AlarmLevel level, const LimitsTable& limits,
               char decimal_separator) {
  json["value"] = v;
  json["csv"] = ValueText(v, decimal_separator);
  if (const StatusWord* word = StatusWordOf(k, v)) json["word"] = word->word;
  json["level"] = AlarmLevelWord(level);
  // An ok value returns before the limits are looked at, so it carries neither "limit" nor
  // "reason".
  if (level == AlarmLevel::Ok) return;
  const ParameterLimits& p = limits.parameters[k];
  json["limit"] = Utf8FromLatin1(LimitText(p, k, level, decimal_separator));
  json["reason"] = Utf8FromLatin1(AlarmReason(p, k, v, level, decimal_separator));
}

}  // namespace

// Built with the JSON library rather than JsonFields, since the text is made once and kept by the
// routes.
nlohmann::json ParametersJson(const LimitsTable& limits) {
  nlohmann::json parameters = nlohmann::json::array();
  for (int k = 0; k < kParameterCount; ++k) {
    const ParameterSpec& spec = kParameters[k];
    nlohmann::json words = nlohmann::json::array();
    // The whole status word table is scanned for each parameter, keeping the words whose set is
    // the parameter's, in table order.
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
  // Groups name their members by index, the same "index" each parameter carries above.
  nlohmann::json groups = nlohmann::json::array();
  for (const ParameterGroup& group : kParameterGroups) {
    nlohmann::json members = nlohmann::json::array();
    for (const int k : group.Members()) members.push_back(k);
    groups.push_back({{"members", std::move(members)}});
  }
  return {{"parameters", std::move(parameters)}, {"groups", std::move(groups)}};
}

namespace {

// Text of printable ASCII without quote or backslash needs no escaping and is wrapped in quotes as
// it is. Anything else, including every byte from 0x7F up, goes through the library. It escapes
// quotes and control characters, and with the replace handler it puts U+FFFD in place of bytes
// that are not UTF-8 instead of throwing.
void StringAppend(std::string& out, std::string_view utf8) {
  const bool plain = std::all_of(utf8.begin(), utf8.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
  });
  if (plain) {
    out.push_back('"');
    out.append(utf8);
    out.push_back('"');
    return;
  }
  out.append(nlohmann::json(std::string(utf8))
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

template <typename Number>
void NumberAppend(std::string& out, Number value) {
  // 32 characters hold any int64 (at most 20) and the shortest round-trip form of any double (at
  // most 24, as in "-2.2250738585072014e-308").
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  out.append(text, end);
}

}  // namespace

// The brace opens here and closes in the destructor, so the object's scope is the JSON object's. A
// nested JsonFields on the same string must end before the outer one writes another field.
JsonFields::JsonFields(std::string& out) : out_(out) {
  out_.push_back('{');
}

JsonFields::~JsonFields() {
  out_.push_back('}');
}

// A comma goes before every key but the first. The key is written without escaping, and the string
// is returned so the caller appends the value right after the colon.
std::string& JsonFields::Key(std::string_view key) {
  if (!first_) out_.push_back(',');
  first_ = false;
  out_.push_back('"');
  out_.append(key);
  return out_.append("\":");
}

JsonFields& JsonFields::String(std::string_view key, std::string_view utf8) {
  StringAppend(Key(key), utf8);
  return *this;
}

JsonFields& JsonFields::Number(std::string_view key, double value) {
  // NaN and infinities have no JSON spelling, so they are written as null.
  if (std::isfinite(value)) {
    NumberAppend(Key(key), value);
  } else {
    Key(key).append("null");
  }
  return *this;
}

JsonFields& JsonFields::Integer(std::string_view key, std::int64_t value) {
  NumberAppend(Key(key), value);
  return *this;
}

JsonFields& JsonFields::Integer(std::string_view key, std::optional<std::int64_t> value) {
  // The comma expression writes the key and null, then yields *this like the other branch.
  return value ? Integer(key, *value) : (Key(key).append("null"), *this);
}

JsonFields& JsonFields::Bool(std::string_view key, bool value) {
  Key(key).append(value ? "true" : "false");
  return *this;
}

JsonFields& JsonFields::Time(std::string_view key, std::optional<std::int64_t> ms) {
  return ms ? String(key, IsoTimeText(*ms)) : (Key(key).append("null"), *this);
}

// A record's JSON is written as text: it is made for every record a live page follows.
void RecordJsonAppend(std::string& out, const RecordView& record, const LimitsTable& limits,
                      char decimal_separator) {
  // Made on the first call only, because otherwise each record would build every parameter's key
  // string again.
  static const std::array<std::string, kParameterCount> kKeys = [] {
    std::array<std::string, kParameterCount> keys;
    for (int k = 0; k < kParameterCount; ++k) keys[k] = ParameterKey(k);
    return keys;
  }();
  JsonFields json(out);
  json.Integer("number", record.number)
      .Time("time", record.ms)
      .Integer("ms", record.ms)
      .String("source", Utf8FromLatin1(record.source));
  // The array is written by hand: its value follows the "parameters" key, and the elements are
  // separated with commas pushed before every element after the first.
  std::string& parameters = json.Key("parameters");
  parameters.push_back('[');
  for (int k = 0; k < kParameterCount; ++k) {
    const double v = record.values[k];
    const AlarmLevel level = record.levels.Of(k);
    if (k > 0) parameters.push_back(',');
    // Each element's object closes when p goes at the end of the iteration, so its '}' lands
    // before the next ',' or the closing ']'.
    JsonFields p(parameters);
    p.String("key", kKeys[k]).Number("value", v).String("csv", ValueText(v, decimal_separator));
    if (const StatusWord* word = StatusWordOf(k, v)) p.String("word", word->word);
    p.String("level", AlarmLevelWord(level));
    if (level != AlarmLevel::Ok) {
      const ParameterLimits& limit = limits.parameters[k];
      p.String("limit", Utf8FromLatin1(LimitText(limit, k, level, decimal_separator)))
          .String("reason", Utf8FromLatin1(AlarmReason(limit, k, v, level, decimal_separator)));
    }
  }
  // The outer object's '}' follows when json goes at the end of the function, after this bracket.
  parameters.push_back(']');
}

nlohmann::json AlarmJson(const AlarmEvent& event, std::optional<std::int64_t> ms,
                         const LimitsTable& limits, char decimal_separator) {
  // "number" is the number of the record the alarm came with, not an alarm count.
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
