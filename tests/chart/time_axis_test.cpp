// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/TimeAxis.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/RecordTime.h"

namespace zavaz3 {
namespace {

std::int64_t Ms(std::string_view text) {
  return RecordTimeParse(text)->ms;
}

std::vector<std::string> Texts(const std::vector<TimeTick>& ticks) {
  std::vector<std::string> texts;
  for (const TimeTick& tick : ticks) texts.push_back(tick.text);
  return texts;
}

TEST(TimeTicks, RoundMomentsAndTheirTexts) {
  const struct {
    const char* name;
    std::string_view first;
    std::string_view end;
    int most;
    std::vector<std::string> texts;
  } cases[] = {
      {"seconds",
       "2024-03-10 10:00:01",
       "2024-03-10 10:00:09",
       4,
       {"10:00:02", "10:00:04", "10:00:06", "10:00:08"}},
      {"minutes", "2024-03-10 10:03:00", "2024-03-10 10:31:00", 3, {"10:10", "10:20", "10:30"}},
      {"across midnight, the date at midnight",
       "2024-03-10 21:30:00",
       "2024-03-11 02:10:00",
       6,
       {"22:00", "23:00", "2024-03-11", "01:00", "02:00"}},
      {"across a month's end, in days",
       "2024-03-29 12:00:00",
       "2024-04-03 00:00:00",
       5,
       {"2024-03-30", "2024-03-31", "2024-04-01", "2024-04-02"}},
      {"across a year, in months",
       "2023-11-15 00:00:00",
       "2024-04-15 00:00:00",
       6,
       {"2023-12", "2024-01", "2024-02", "2024-03", "2024-04"}},
      {"a leap day",
       "2024-02-27 00:00:00",
       "2024-03-02 00:00:00",
       4,
       {"2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01"}},
      // Four ticks of six hours would be one too many: twelve hours then.
      {"the fewest that fit",
       "2024-03-10 00:00:00",
       "2024-03-10 23:59:59",
       3,
       {"2024-03-10", "12:00"}},
  };
  for (const auto& c : cases) {
    const std::vector<TimeTick> ticks = TimeTicks(Ms(c.first), Ms(c.end), c.most);
    EXPECT_EQ(Texts(ticks), c.texts) << c.name;
    for (const TimeTick& tick : ticks) {
      EXPECT_GE(tick.ms, Ms(c.first)) << c.name;
      EXPECT_LT(tick.ms, Ms(c.end)) << c.name;
    }
  }
}

// The moment under the pointer stays under it; the view stays within the records' times.
TEST(TimeZoom, ZoomsAroundThePointerAndPansWithinTheTimes) {
  TimeZoom zoom;
  zoom.Reset(0, 999'999);  // 1000 s over 1000 pixels: a second a pixel
  EXPECT_FALSE(zoom.Zoomed());
  EXPECT_EQ(zoom.Column(500'000, 1000), 500);
  zoom.ZoomAround(250, 1000, 100'000);
  EXPECT_TRUE(zoom.Zoomed());
  EXPECT_EQ(zoom.Span(), 100'000);
  EXPECT_EQ(zoom.First(), 250'500 - 25'050);  // the middle of pixel 250 stays
  EXPECT_EQ(zoom.Column(250'500, 1000), 250);
  zoom.PanTo(-5);
  EXPECT_EQ(zoom.First(), 0);
  zoom.PanTo(2'000'000);
  EXPECT_EQ(zoom.First(), 900'000);  // the last 100 s
  zoom.ZoomAround(0, 1000, 10);      // never below a second
  EXPECT_EQ(zoom.Span(), TimeZoom::kMinSpan);
  zoom.ZoomAround(0, 1000, 1'000'000'000);  // never beyond all
  EXPECT_FALSE(zoom.Zoomed());
  EXPECT_EQ(zoom.First(), 0);
}

// A zoom on the last moments follows records arriving; any other stays; all takes them in.
TEST(TimeZoom, ResizeFollowsTheEnd) {
  TimeZoom zoom;
  zoom.Reset(0, 99'999);
  zoom.Resize(199'999);
  EXPECT_EQ(zoom.Span(), 200'000);
  zoom.ZoomAround(999, 1000, 10'000);
  zoom.PanTo(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(zoom.First(), 190'000);
  zoom.Resize(299'999);
  EXPECT_EQ(zoom.First(), 290'000);
  zoom.PanTo(0);
  zoom.Resize(399'999);
  EXPECT_EQ(zoom.First(), 0);
  EXPECT_EQ(zoom.ColumnStart(0, 1000), 0);
  EXPECT_EQ(zoom.ColumnStart(1, 1000), 10);
}

}  // namespace
}  // namespace zavaz3
