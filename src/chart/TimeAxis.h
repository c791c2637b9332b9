// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zavaz3 {

// Records further apart in time belong to different passes: the time axis draws no line across
// the gap between them.
inline constexpr std::int64_t kPassGap = 10 * 60 * 1000;

// A label of the time axis: its moment (milliseconds since 1970 UTC) and text.
struct TimeTick {
  std::int64_t ms = 0;
  std::string text;
  friend bool operator==(const TimeTick&, const TimeTick&) = default;
};

// Ticks on round moments from `first` to before `end`, at the smallest of 1, 2, 5, 10, 15, 30
// seconds, 1, 2, 5, 10, 15, 30 minutes, 1, 2, 3, 6, 12 hours, 1, 2, 7 days, 1, 2, 3, 6, 12
// months that gives at most `most` of them. Texts: "HH:mm:ss" below a minute, "HH:mm" below a
// day, where a tick at midnight names its date ("yyyy-MM-dd") instead, so a view across days
// shows them; "yyyy-MM-dd" for days and "yyyy-MM" for months.
std::vector<TimeTick> TimeTicks(std::int64_t first, std::int64_t end, int most);

// The moments in view on the time axis: Span() milliseconds from First(), within the times of
// all records [low, high]. Zooming and panning move the view as ChartZoom moves rows.
class TimeZoom {
 public:
  // The shortest span a zoom shows.
  static constexpr std::int64_t kMinSpan = 1000;

  std::int64_t First() const { return first_; }
  std::int64_t Span() const { return span_; }
  bool Zoomed() const { return span_ < AllSpan(); }

  // All times from low to high.
  void Reset(std::int64_t low, std::int64_t high);
  // The same chart with records up to `high` now: a view of all takes them in; a zoom that
  // showed the last time moves on to show it, any other zoom stays where it is.
  void Resize(std::int64_t high);

  // The pixel column (from 0) of a moment in a plot `width` pixels wide, and the first moment of
  // a column: column c holds [ColumnStart(c), ColumnStart(c + 1)).
  std::int64_t Column(std::int64_t ms, int width) const;
  std::int64_t ColumnStart(std::int64_t c, int width) const;

  // Shows `span` milliseconds (within kMinSpan and all) so that the moment under pixel `offset`
  // stays under it.
  void ZoomAround(int offset, int width, std::int64_t span);
  // Shows the moments from `first`, kept within all.
  void PanTo(std::int64_t first);

 private:
  std::int64_t AllSpan() const { return std::max(kMinSpan, high_ - low_ + 1); }

  std::int64_t low_ = 0;
  std::int64_t high_ = 0;
  std::int64_t first_ = 0;
  std::int64_t span_ = kMinSpan;
};

}  // namespace zavaz3
