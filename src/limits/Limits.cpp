// SPDX-License-Identifier: GPL-3.0-or-later
#include "limits/Limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "core/TelemetryDecoder.h"

namespace zavaz3 {

namespace {

// Strips only spaces and tabs from both ends; any other whitespace stays part of the text.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A decimal number with a point, whatever the locale; from_chars takes no "+", so it is skipped.
std::optional<double> Number(std::string_view text) {
  // A lone "+" is left as it is, so it fails below as no number.
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "3.5V" fails rather than reading as 3.5.
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

// A bound of a range: a number, or "-" for none. The reason when it is neither.
std::optional<std::string> BoundRead(std::string_view text, std::optional<double>& bound) {
  // A "-" leaves `bound` untouched, so it keeps the caller's empty value and means no bound.
  text = Trimmed(text);
  if (text == "-") return std::nullopt;
  bound = Number(text);
  if (!bound) return Quoted(text) + " is no number (a bound is a number, or - for none)";
  return std::nullopt;
}

std::string WordsOf(int k) {
  std::string words;
  for (const StatusWord& w : kStatusWords) {
    if (w.set != kParameters[k].words) continue;
    words.append(words.empty() ? "" : ", ").append(w.word);
  }
  return words;
}

// "low .. high", or values (status words of parameter k, or numbers) separated by commas. The
// reason when the text is neither.
std::optional<std::string> RuleRead(std::string_view text, int k, LimitRule& rule) {
  // The first ".." splits the text: "3.5 .. 4.25" gives low 3.5 and high 4.25, and "- .. 60" gives
  // only high 60.
  const std::size_t dots = text.find("..");
  if (dots != std::string_view::npos) {
    rule.range = true;
    if (auto why = BoundRead(text.substr(0, dots), rule.low)) return why;
    if (auto why = BoundRead(text.substr(dots + 2), rule.high)) return why;
    // "- .. -" would raise nothing at all, so it is refused.
    if (!rule.low && !rule.high) return std::string("a range needs at least one bound");
    if (rule.low && rule.high && *rule.low > *rule.high) {
      return "the lower bound is above the upper bound";
    }
    return std::nullopt;
  }
  rule.range = false;
  std::size_t from = 0;
  // `<=` lets the text after the last comma be read too, so a trailing comma, or an empty text,
  // gives an empty item and fails. With "128,129" the commas fall at 3, then at the end (7), and
  // the loop stops once `from` is 8.
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string_view item = Trimmed(text.substr(from, comma - from));
    if (item.empty())
      return std::string("a value is missing (\"low .. high\", or words or numbers)");
    // A status word of parameter k is stored as its number, so Raises compares it like any other
    // value.
    if (const StatusWord* word = StatusWordNamed(k, item)) {
      rule.values.push_back(word->value);
    } else if (const std::optional<double> number = Number(item)) {
      rule.values.push_back(*number);
    } else {
      std::string why = Quoted(item) + " is no number";
      const std::string words = WordsOf(k);
      if (!words.empty()) why.append(" nor a status word of ").append(kParameters[k].name);
      why.append(words.empty() ? "" : " (" + words + ")");
      return why.append(" and no range (\"low .. high\")");
    }
    from = comma + 1;
  }
  return std::nullopt;
}

std::optional<std::string> AfterRead(std::string_view text, int& after) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars refuses a sign of "+" and a value that overflows int, and anything below 1 is
  // refused here as well.
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty() || value < 1) {
    return Quoted(text) + " is no whole number of records from 1 up";
  }
  after = value;
  return std::nullopt;
}

// One "key = value" of the section of parameter k; the reason when it is left out.
std::optional<std::string> EntryRead(std::string_view key, std::string_view value, int k,
                                     ParameterLimits& limits) {
  // A repeated "after" is not refused: the last one read holds.
  if (key == "after") return AfterRead(value, limits.after);
  std::optional<LimitRule>* target = key == "warning"    ? &limits.warning
                                     : key == "critical" ? &limits.critical
                                                         : nullptr;
  if (target == nullptr) {
    return "unknown key " + Quoted(key) + " (warning, critical or after)";
  }
  // The first rule given stays, and the later line is reported.
  if (*target) return std::string(key) + " is given twice for " + std::string(kParameters[k].name);
  LimitRule rule;
  // `*target` is set only on success, so a bad value leaves the level without a rule.
  if (auto why = RuleRead(value, k, rule)) return why;
  *target = std::move(rule);
  return std::nullopt;
}

// The lines of a text: ends at CR LF, a lone CR or a lone LF.
template <class OnLine>
void ForEachLine(std::string_view text, OnLine on_line) {
  int number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // "a\r\nb\rc\nd" yields four lines, a to d. A final line end yields no empty last line,
    // because `pos` then reaches the size.
    const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    on_line(++number, text.substr(pos, end - pos));
    pos = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
  }
}

}  // namespace

std::string_view AlarmLevelWord(AlarmLevel level) {
  switch (level) {
    case AlarmLevel::Ok:
      return "ok";
    case AlarmLevel::Warning:
      return "warning";
    case AlarmLevel::Critical:
      return "critical";
  }
  // Reached only for a value outside the three enumerators.
  return "ok";
}

double LimitSlack(double bound) {
  // The slack is relative above 1 and absolute below it: a bound of 3.3 allows 1e-12, and a bound
  // of 1e6 allows 1e-6.
  return 1e-12 * std::max(1.0, std::abs(bound));
}

bool LimitRule::Raises(double v) const {
  // Only a value beyond a bound by more than the slack raises, so a value on the bound stays
  // inside the closed range.
  if (range) return (low && v < *low - LimitSlack(*low)) || (high && v > *high + LimitSlack(*high));
  for (const double raising : values) {
    if (std::abs(v - raising) <= LimitSlack(raising)) return true;
  }
  return false;
}

AlarmLevel ParameterLimits::LevelOf(double v) const {
  // Critical is tested first, so a value that both rules raise reports as critical.
  if (critical && critical->Raises(v)) return AlarmLevel::Critical;
  if (warning && warning->Raises(v)) return AlarmLevel::Warning;
  return AlarmLevel::Ok;
}

const LimitRule* ParameterLimits::Rule(AlarmLevel level) const {
  const std::optional<LimitRule>& rule = level == AlarmLevel::Critical ? critical : warning;
  return level == AlarmLevel::Ok || !rule ? nullptr : &*rule;
}

bool LimitsTable::Empty() const {
  for (const ParameterLimits& p : parameters) {
    if (p.Any()) return false;
  }
  return true;
}

std::string LimitsError::Message() const {
  std::string text = file;
  if (line > 0) text.append(", line ").append(std::to_string(line));
  return text.append(": ").append(why);
}

LimitsParse LimitsParseText(std::string_view text, const std::string& file) {
  LimitsParse parse;
  int section = -1;  // the parameter of the section the lines belong to; -1: none
  // Tells an entry that precedes every section (reported one by one) from one under a bad section
  // header, which was reported once already.
  bool section_named = false;
  ForEachLine(text, [&](int number, std::string_view line) {
    // A "#" anywhere cuts the rest of the line, even inside a value.
    line = Trimmed(line.substr(0, line.find('#')));
    if (line.empty()) return;
    auto fail = [&](std::string why) { parse.errors.push_back({file, number, std::move(why)}); };
    if (line.front() == '[') {
      section_named = true;
      // Cleared before the header is checked, so the entries under a malformed or unknown header
      // are dropped silently with it.
      section = -1;
      if (line.back() != ']') return fail("a section name ends with ]");
      const std::string_view name = Trimmed(line.substr(1, line.size() - 2));
      section = ParameterIndex(name);
      // Its entries are left out with it: they belong to no parameter.
      if (section < 0) fail("no parameter is named " + Quoted(name) + " (the CSV header's names)");
      return;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("neither [parameter] nor key = value");
    if (section < 0) {
      if (!section_named) fail("an entry before the first [parameter]");
      return;
    }
    const std::string_view key = Trimmed(line.substr(0, eq));
    const std::string_view value = Trimmed(line.substr(eq + 1));
    // An entry's error is recorded and parsing goes on with the next line; the other entries of
    // the section still hold.
    if (auto why = EntryRead(key, value, section, parse.table.parameters[section])) {
      fail(std::move(*why));
    }
  });
  return parse;
}

LimitsParse LimitsLoad(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A directory is refused even where the stream opens it.
  if (!file.is_open() || std::filesystem::is_directory(path)) {
    LimitsParse parse;
    parse.errors.push_back({path.string(), 0, "cannot be read"});
    return parse;
  }
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Reaching the end of the file sets eof and fail, which is expected; only bad means the read
  // itself failed.
  if (file.bad()) {
    LimitsParse parse;
    parse.errors.push_back({path.string(), 0, "cannot be read"});
    return parse;
  }
  return LimitsParseText(text, path.string());
}

std::string LimitRuleText(const LimitRule& rule, int k, char decimal_separator) {
  std::string text;
  if (rule.range) {
    // A missing bound shows as "-", as the file writes it: "-..60".
    text = rule.low ? ValueText(*rule.low, decimal_separator) : "-";
    return text.append("..").append(rule.high ? ValueText(*rule.high, decimal_separator) : "-");
  }
  for (const double v : rule.values) {
    text.append(text.empty() ? "" : ",").append(ValueBoxText(k, v, decimal_separator));
  }
  return text;
}

std::string LimitText(const ParameterLimits& limits, int k, AlarmLevel level,
                      char decimal_separator) {
  // Going back to ok reports the warning rule. Where the level's rule is missing, the critical
  // rule stands in: a parameter with only a critical rule reports that rule's text on its way back
  // to ok.
  const LimitRule* rule =
      level == AlarmLevel::Ok ? limits.Rule(AlarmLevel::Warning) : limits.Rule(level);
  if (rule == nullptr) rule = limits.Rule(AlarmLevel::Critical);
  return rule == nullptr ? std::string() : LimitRuleText(*rule, k, decimal_separator);
}

std::string AlarmReason(const ParameterLimits& limits, int k, double v, AlarmLevel level,
                        char decimal_separator) {
  const LimitRule* rule = limits.Rule(level);
  if (rule == nullptr) return {};
  // A values rule has no bound to name, so the value itself is shown as its box shows it.
  if (!rule->range) return ValueBoxText(k, v, decimal_separator);
  // A status word (a rate's OFF) is no measurement: it is named rather than a bound.
  if (const StatusWord* word = StatusWordOf(k, v)) return std::string(word->word);
  // Only a value below the low bound reads as "below"; any other reads as "above" the high bound.
  // With v 3.1, low 3.3 and unit V, the text is "below 3.3 V".
  const bool below = rule->low && v < *rule->low;
  const std::optional<double>& bound = below ? rule->low : rule->high;
  std::string text = below ? "below " : "above ";
  text.append(bound ? ValueText(*bound, decimal_separator) : "");
  if (!kParameters[k].unit.empty()) text.append(" ").append(kParameters[k].unit);
  return text;
}

}  // namespace zavaz3
