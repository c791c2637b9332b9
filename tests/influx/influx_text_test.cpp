// SPDX-License-Identifier: GPL-3.0-or-later
#include "influx/InfluxText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zavaz3 {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

std::string Replaced(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text.append(kFffd);
  return text;
}

std::string Tag(std::string_view text, std::size_t max_bytes = std::string_view::npos) {
  std::string out;
  InfluxTagAppend(out, text, max_bytes);
  return out;
}

std::string Measurement(std::string_view text) {
  std::string out;
  InfluxMeasurementAppend(out, text);
  return out;
}

std::string Quoted(std::string_view text) {
  std::string out;
  InfluxStringAppend(out, text);
  return out;
}

TEST(InfluxText, TagsEscapeTheirSeparatorsAndNeverEndALineOrAnEscape) {
  const struct {
    const char* name;
    std::string_view text;
    std::string tag;
  } cases[] = {
      {"plain", "VI0VEZ", "VI0VEZ"},
      {"space, comma, equals", "a b,c=d", "a\\ b\\,c\\=d"},
      {"a separator alone", ",", "\\,"},
      {"quotes stay", "say \"hi\"", "say\\ \"hi\""},
      {"a backslash at the end would escape the separator after it", "a\\", "a/"},
      {"a backslash before a comma would leave the comma bare", "a\\,b", "a/\\,b"},
      {"two backslashes", "a\\\\b", "a//b"},
      {"newline", "two\nlines", std::string("two") + std::string(kFffd) + "lines"},
      {"carriage return and tab", "a\r\tb", std::string("a") + Replaced(2) + "b"},
      {"a byte 0 inside", "AB\0\0"sv, std::string("AB") + Replaced(2)},
      {"delete", "a\x7F", std::string("a") + std::string(kFffd)},
      {"a C1 control (NEL)", "a\xC2\x85", std::string("a") + std::string(kFffd)},
      {"the first character past the C1 controls stays", "\xC2\xA0", "\xC2\xA0"},
      {"UTF-8 stays", "Z\xC3\xBCrich \xE6\x9D\xB1\xF0\x9F\x98\x80",
       "Z\xC3\xBCrich\\ \xE6\x9D\xB1\xF0\x9F\x98\x80"},
      {"a stray byte",
       "a\xFF"
       "b",
       std::string("a") + std::string(kFffd) + "b"},
      {"a sequence cut by the end", "a\xC3", std::string("a") + std::string(kFffd)},
      {"a sequence cut by a space", "\xE6\x9D b", Replaced(2) + "\\ b"},
      {"an overlong slash", "\xC0\xAF", Replaced(2)},
      {"an overlong three-byte form", "\xE0\x80\xAF", Replaced(3)},
      {"a surrogate", "\xED\xA0\x80", Replaced(3)},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", Replaced(4)},
      {"a Latin-1 degree sign read as UTF-8", "\xB0/s", std::string(kFffd) + "/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tag(c.text), c.tag) << c.name;
}

TEST(InfluxText, ATagIsCutAtACharactersEndCountingBytesBeforeEscaping) {
  EXPECT_EQ(Tag("abcdef", 4), "abcd");
  EXPECT_EQ(Tag("a b c", 3), "a\\ b");
  EXPECT_EQ(Tag("a\xC3\xA9", 2), "a");  // é does not fit whole
  EXPECT_EQ(Tag("a\xC3\xA9", 3), "a\xC3\xA9");
  EXPECT_EQ(Tag("a\nb", 4), std::string("a") + std::string(kFffd));  // as replaced: 1 + 3 bytes
  EXPECT_EQ(Tag("abc", 0), "");
}

TEST(InfluxText, MeasurementsEscapeCommasAndSpacesOnly) {
  EXPECT_EQ(Measurement("zavaz3_alarm"), "zavaz3_alarm");
  EXPECT_EQ(Measurement("a b,c=d"), "a\\ b\\,c=d");
  EXPECT_EQ(Measurement("a\nb"), std::string("a") + std::string(kFffd) + "b");
}

TEST(InfluxText, StringsEscapeQuotesAndBackslashes) {
  const struct {
    std::string_view text;
    std::string quoted;
  } cases[] = {
      {"NOMINAL", "\"NOMINAL\""},
      {"", "\"\""},
      {"3.5..4.25", "\"3.5..4.25\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash\\", "\"back\\\\slash\\\\\""},
      {"a, b=c", "\"a, b=c\""},
      {"two\nlines", std::string("\"two") + std::string(kFffd) + "lines\""},
      {"\xFF", std::string("\"") + std::string(kFffd) + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.quoted) << c.text;
}

TEST(InfluxText, Latin1BecomesUtf8) {
  EXPECT_EQ(InfluxLatin1Text("VI0VEZ"), "VI0VEZ");
  EXPECT_EQ(InfluxLatin1Text("\xB0/s"), "\xC2\xB0/s");
  EXPECT_EQ(InfluxLatin1Text("\xFF\x80"), "\xC3\xBF\xC2\x80");
  EXPECT_EQ(InfluxLatin1Text("A\0B"sv), "A\0B"sv);
  // Every byte gives a character that a tag keeps whole unless it is a control.
  for (int b = 0xA0; b <= 0xFF; ++b) {
    const std::string text = InfluxLatin1Text(std::string(1, static_cast<char>(b)));
    EXPECT_EQ(Tag(text), text) << b;
  }
}

}  // namespace
}  // namespace zavaz3
