// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace zavaz3 {
namespace {

int Index(std::string_view name) {
  for (int k = 0; k < kParameterCount; ++k) {
    if (kParameters[k].name == name) return k;
  }
  ADD_FAILURE() << "no parameter " << name;
  return 0;
}

TEST(FieldRange, EachReaderFromItsLeastToItsGreatestValue) {
  const std::tuple<FieldReader, std::int64_t, std::int64_t> cases[] = {
      {FieldReader::U8, 0, 255},         {FieldReader::S8, -128, 127},
      {FieldReader::U16BE, 0, 65535},    {FieldReader::S16BE, -32768, 32767},
      {FieldReader::U24BE, 0, 16777215},
  };
  for (const auto& [reader, low, high] : cases) {
    EXPECT_EQ(FieldMinimum(reader), low);
    EXPECT_EQ(FieldMaximum(reader), high);
  }
}

// Words first, then one number of each shape: the field's extremes for whole numbers, the first
// raw value of each shape where the scale gives decimals.
TEST(ValueBoxWidestTexts, WordsAndOneNumberOfEachShape) {
  const std::tuple<const char*, char, std::vector<std::string>> cases[] = {
      {"OBC ID", '.', {"NOMINAL", "REDUNDANT", "0", "255"}},
      {"Mission Counter", '.', {"0", "16777215"}},
      {"Total Resets", '.', {"0", "65535"}},
      {"Battery Volt", ',', {"0", "0,02", "0,1"}},
      {"MCU Temp", '.', {"-128", "127"}},
      {"Angular Rate X", '.', {"OFF", "-32768", "32767"}},
      {"Ant Burnwire", '.', {"DISABLED", "ENABLED", "0", "255"}},
  };
  for (const auto& [name, separator, texts] : cases) {
    EXPECT_EQ(ValueBoxWidestTexts(Index(name), separator), texts) << name;
  }
}

// Every text a box shows has the shape of one of the widest texts with some characters left out,
// so a box that holds them holds it: checked over every raw value of the 8- and 16-bit fields.
TEST(ValueBoxWidestTexts, HoldEveryTextTheBoxShows) {
  const auto shape = [](std::string text) {
    for (char& c : text) {
      if (c >= '0' && c <= '9') c = '0';
    }
    return text;
  };
  const auto within = [](const std::string& small, const std::string& large) {
    std::size_t at = 0;
    for (char c : large) {
      if (at < small.size() && small[at] == c) ++at;
    }
    return at == small.size();
  };
  for (int k = 0; k < kParameterCount; ++k) {
    const ParameterSpec& p = kParameters[k];
    if (FieldWidth(p.reader) > 2) continue;
    std::vector<std::string> widest;
    for (const std::string& text : ValueBoxWidestTexts(k, '.')) widest.push_back(shape(text));
    for (std::int64_t raw = FieldMinimum(p.reader); raw <= FieldMaximum(p.reader); ++raw) {
      const std::string text = shape(ValueBoxText(k, static_cast<double>(raw) * p.scale, '.'));
      const bool held = std::any_of(widest.begin(), widest.end(),
                                    [&](const std::string& w) { return within(text, w); });
      ASSERT_TRUE(held) << p.name << ": \"" << text << "\" from " << raw;
    }
  }
}

}  // namespace
}  // namespace zavaz3
