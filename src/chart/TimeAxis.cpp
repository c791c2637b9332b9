// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/TimeAxis.h"

#include <array>
#include <cmath>

#include "core/RecordTime.h"

namespace zavaz3 {

namespace {

// Durations are in milliseconds.
constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Steps are tried from the shortest; TimeTicks keeps the first one that fits.
constexpr std::array<std::int64_t, 20> kSteps = {
    kSecond,     2 * kSecond, 5 * kSecond,  10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute,
    2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,        2 * kHour,
    3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,     7 * kDay};
// Months per tick; 12 gives one tick a year.
constexpr std::array<int, 5> kMonthSteps = {1, 2, 3, 6, 12};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  // Rounds toward negative infinity, unlike /, so FloorDiv(-1, 1000) = -1 and a moment before 1970
  // falls in the second before it. Needs b > 0.
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// "yyyy-MM-dd HH:mm:ss" of a moment, cut to the characters [from, from + count).
std::string Part(std::int64_t ms, std::size_t from, std::size_t count) {
  std::string text;
  // Floored to a whole second before formatting. From 0 for 10 characters gives the date, from 11
  // for 8 gives HH:mm:ss, from 11 for 5 gives HH:mm.
  RecordTimeAppend(text, {FloorDiv(ms, kSecond) * kSecond, TimeShape::Seconds});
  return text.substr(from, count);
}

std::string TickText(std::int64_t ms, std::int64_t step) {
  // A step of a day or more, or a tick exactly at midnight UTC, shows the date.
  if (step >= kDay || FloorDiv(ms, kDay) * kDay == ms) return Part(ms, 0, 10);
  return step < kMinute ? Part(ms, 11, 8) : Part(ms, 11, 5);
}

std::int64_t MonthStart(std::int64_t month_index) {  // months since 0000-01
  // Floor division keeps the month in 1 to 12 for negative indices too.
  const auto year = static_cast<int>(FloorDiv(month_index, 12));
  const auto month = static_cast<int>(month_index - year * 12) + 1;
  return DaysFromDate(year, month, 1) * kDay;
}

std::vector<TimeTick> MonthTicks(std::int64_t first, std::int64_t end, int most) {
  const CivilDate date = DateFromDays(FloorDiv(first, kDay));
  const std::int64_t first_month = date.year * std::int64_t{12} + date.month - 1;
  for (int step : kMonthSteps) {
    std::vector<TimeTick> ticks;
    // Rounds up to a multiple of the step, so a step of 3 puts ticks on months 0, 3, 6 and 9 of a
    // year.
    std::int64_t m = FloorDiv(first_month + step - 1, step) * step;
    // When first lies inside that month, its start is before first, so the first tick moves one
    // step on.
    if (MonthStart(m) < first) m += step;
    for (; MonthStart(m) < end; m += step) {
      ticks.push_back({MonthStart(m), Part(MonthStart(m), 0, 7)});
      // More than `most` means this step is too fine; the loop stops early and tries the next one.
      if (static_cast<int>(ticks.size()) > most) break;
    }
    if (static_cast<int>(ticks.size()) <= most) return ticks;
  }
  // Even yearly ticks are too many.
  return {};
}

}  // namespace

std::vector<TimeTick> TimeTicks(std::int64_t first, std::int64_t end, int most) {
  if (end <= first || most < 1) return {};
  for (std::int64_t step : kSteps) {
    // The ceiling of span / step bounds the tick count, so steps that cannot fit are skipped
    // cheaply. The exact count is checked below. With span 10000, step 1000 and most 9: 10 ≤ 10
    // passes, but 10 ticks are built, so step 2000 follows.
    if ((end - first + step - 1) / step > static_cast<std::int64_t>(most) + 1) continue;
    std::vector<TimeTick> ticks;
    // The first tick is the smallest multiple of the step at or after first.
    for (std::int64_t t = FloorDiv(first + step - 1, step) * step; t < end; t += step) {
      ticks.push_back({t, TickText(t, step)});
    }
    if (static_cast<int>(ticks.size()) <= most) return ticks;
  }
  return MonthTicks(first, end, most);
}

void TimeZoom::Reset(std::int64_t low, std::int64_t high) {
  low_ = low;
  high_ = std::max(low, high);
  first_ = low_;
  span_ = AllSpan();
}

void TimeZoom::Resize(std::int64_t high) {
  if (!Zoomed()) return Reset(low_, high);
  // The view reached past the old last time, so it was showing it.
  const bool at_the_end = first_ + span_ > high_;
  high_ = std::max(low_, high);
  span_ = std::min(span_, AllSpan());
  // high_ + 1 - span_ puts the last millisecond at the right edge of the view.
  PanTo(at_the_end ? high_ + 1 - span_ : first_);
}

std::int64_t TimeZoom::Column(std::int64_t ms, int width) const {
  // Through long double: a span of years in milliseconds times a width overflows 64 bits
  // rarely, but it can.
  return static_cast<std::int64_t>(
      std::floor(static_cast<long double>(ms - first_) * width / static_cast<long double>(span_)));
}

std::int64_t TimeZoom::ColumnStart(std::int64_t c, int width) const {
  // The ceiling gives the first whole millisecond whose Column is c.
  return first_ + static_cast<std::int64_t>(std::ceil(static_cast<long double>(c) * span_ /
                                                      static_cast<long double>(width)));
}

void TimeZoom::ZoomAround(int offset, int width, std::int64_t span) {
  if (width <= 0) return;
  offset = std::clamp(offset, 0, width - 1);
  // The moment at the pixel's middle, kept in long double so that recentring on it loses nothing
  // before the final rounding.
  const long double at = first_ + (offset + 0.5L) * span_ / width;  // the middle of the pixel
  // The min lets a chart shorter than kMinSpan still show all of it.
  span_ = std::clamp(span, std::min(kMinSpan, AllSpan()), AllSpan());
  PanTo(static_cast<std::int64_t>(std::llround(at - (offset + 0.5L) * span_ / width)));
}

void TimeZoom::PanTo(std::int64_t first) {
  // Keeps the view inside [low_, low_ + AllSpan()).
  first_ = std::clamp(first, low_, low_ + AllSpan() - span_);
}

}  // namespace zavaz3
