// SPDX-License-Identifier: GPL-3.0-or-later
#include "web/WebText.h"

#include <charconv>
#include <cstdio>

#include "core/RecordTime.h"

namespace zavaz3 {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Rounds toward minus infinity where '/' truncates: FloorDiv(-1, 86400000) is -1, not 0. So one
// millisecond before 1970 falls on the day before, at 23:59:59.999.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Digits [at, at + count) of text as a number, when they are all digits.
std::optional<int> DigitsAt(std::string_view text, std::size_t at, std::size_t count) {
  // The bounds come first, so a text too short for the field is refused rather than read past its
  // end. Signs and spaces are not digits.
  if (at + count > text.size()) return std::nullopt;
  int number = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Each '%' needs two hex digits after it: "%4" at the end and "%zz" fail. A decoded byte below
// 0x20, or 0x7F, fails the whole text, whether raw or escaped like %00. '+' means a space only in
// a query.
std::optional<std::string> PercentDecoded(std::string_view text, bool plus_is_space) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      c = ' ';
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    decoded.push_back(c);
  }
  return decoded;
}

}  // namespace

// Latin-1 bytes are the first 256 code points, so each byte from 0x80 up becomes two bytes. For
// example 0xE9 gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29), so the text grows by at most twice.
std::string Utf8FromLatin1(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8.push_back(c);
    } else {
      utf8.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return utf8;
}

// Every event of the page carries two or three of these: the digits are put in place, as
// formatting them costs several times more.
std::string IsoTimeText(std::int64_t ms) {
  const std::int64_t days = FloorDiv(ms, kDayMs);
  // Floor division keeps in_day in [0, 86400000) even before 1970, so the hour stays 0..23.
  const auto in_day = static_cast<int>(ms - days * kDayMs);
  const CivilDate date = DateFromDays(days);
  // The fixed template has four year digits, so years outside 0..9999 go through snprintf, which
  // prints a negative year's sign or a fifth digit.
  if (date.year < 0 || date.year > 9999) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year, date.month,
                  date.day, in_day / 3'600'000, in_day / 60'000 % 60, in_day / 1000 % 60,
                  in_day % 1000);
    return text;
  }
  // The separators are already in place, and put fills each field's digits from the right. For
  // in_day 3,661,001 it writes hour 01, minute 01, second 01 and millisecond 001.
  std::string text = "0000-00-00T00:00:00.000Z";
  const auto put = [&text](std::size_t at, int value, int digits) {
    for (int d = digits - 1; d >= 0; --d, value /= 10) {
      text[at + static_cast<std::size_t>(d)] = static_cast<char>('0' + value % 10);
    }
  };
  put(0, date.year, 4);
  put(5, date.month, 2);
  put(8, date.day, 2);
  put(11, in_day / 3'600'000, 2);
  put(14, in_day / 60'000 % 60, 2);
  put(17, in_day / 1000 % 60, 2);
  put(20, in_day % 1000, 3);
  return text;
}

std::optional<std::int64_t> QueryTimeParse(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // All digits, after an optional leading '-', is milliseconds since 1970. A lone "-" passes this
  // test but from_chars refuses it, and so does a number out of int64's range.
  if (text.find_first_not_of("0123456789", text.front() == '-' ? 1 : 0) == std::string_view::npos) {
    std::int64_t ms = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), ms);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return ms;
  }
  // YYYY-MM-DD[Thh:mm[:ss[.fff]]][Z]
  if (text.back() == 'Z') text.remove_suffix(1);
  if (text.size() < 10) return std::nullopt;
  const auto year = DigitsAt(text, 0, 4);
  const auto month = DigitsAt(text, 5, 2);
  const auto day = DigitsAt(text, 8, 2);
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  const std::int64_t days = DaysFromDate(*year, *month, *day);
  // A day past the month's end converts back to a different day, e.g. 31 April to 1 May or 29
  // February of a common year, and is refused.
  if (DateFromDays(days).day != *day) return std::nullopt;  // 31 April
  std::int64_t ms = days * kDayMs;
  if (text.size() == 10) return ms;
  // A space may stand for the 'T'.
  if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
  const auto hour = DigitsAt(text, 11, 2);
  const auto minute = DigitsAt(text, 14, 2);
  if (!hour || !minute || text.size() < 16 || text[13] != ':' || *hour > 23 || *minute > 59) {
    return std::nullopt;
  }
  ms += (*hour * 60 + *minute) * 60'000LL;
  if (text.size() == 16) return ms;
  // The size is past 16 here, so the character read at 16 exists.
  const auto second = DigitsAt(text, 17, 2);
  if (text[16] != ':' || !second || *second > 59) return std::nullopt;
  ms += *second * 1000LL;
  if (text.size() == 19) return ms;
  // One to three fraction digits, scaled to milliseconds: ".5" gives 500, ".05" gives 50 and
  // ".005" gives 5. A fourth digit is refused.
  if (text[19] != '.' || text.size() < 21 || text.size() > 23) return std::nullopt;
  const std::size_t digits = text.size() - 20;
  const auto fraction = DigitsAt(text, 20, digits);
  if (!fraction) return std::nullopt;
  return ms + *fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
}

std::optional<std::string_view> RequestTarget::Field(std::string_view name) const {
  // A name given twice yields its first value.
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::optional<RequestTarget> RequestTargetParse(std::string_view target) {
  RequestTarget parsed;
  const std::size_t question = target.find('?');
  // The target is split at the first '?' before decoding, and the query is split on '&' before its
  // parts are decoded. So an escaped '&' or '=' inside a value stays a literal character.
  std::optional<std::string> path = PercentDecoded(target.substr(0, question), false);
  if (!path || path->empty() || path->front() != '/') return std::nullopt;
  parsed.path = std::move(*path);
  if (question == std::string_view::npos) return parsed;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2" or a trailing '&', are skipped. A key without '=' gets an
    // empty value.
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    auto key = PercentDecoded(pair.substr(0, equals), true);
    auto value = PercentDecoded(
        equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1), true);
    // One bad escape or control character in any key or value refuses the whole target.
    if (!key || !value) return std::nullopt;
    parsed.fields.emplace_back(std::move(*key), std::move(*value));
  }
  return parsed;
}

std::optional<ListenAddress> ListenAddressParse(std::string_view text) {
  // A bare port, such as "8080", listens on 127.0.0.1.
  ListenAddress listen{"127.0.0.1", 0};
  // The port follows the last colon. "[::1]:8080" gives host ::1, while an unbracketed "::1:8080"
  // is refused, and ":8080" is refused for its empty host.
  const std::size_t colon = text.rfind(':');
  std::string_view port = text;
  if (colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      return std::nullopt;  // a v6 address goes in brackets
    }
    if (host.empty()) return std::nullopt;
    listen.address = host;
  }
  // The whole rest must be the port, 1..65535: "", "0", "80x" and "70000" are refused.
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), listen.port);
  if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || listen.port < 1 ||
      listen.port > 65535) {
    return std::nullopt;
  }
  return listen;
}

}  // namespace zavaz3
