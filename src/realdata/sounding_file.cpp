/*
 * Keeps the observed points that fall inside a box, sorted by time, and hands out the slice of
 * them near each epoch; soundingFileText writes such a slice as fixed-column records. near() marks
 * the points it returns as used, so unused() counts the points that no call so far has reached.
 * The constructor does all the filtering and sorting, and later calls only read or mark.
 */
#include "realdata/sounding_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <vprf/time.hpp>

namespace vprf {

SoundingSelection::SoundingSelection(std::vector<ObservedPoint> points, const PrepBox& box) {
  points_.reserve(points.size());
  for (ObservedPoint& p : points) {
    // A longitude is moved by 360 degrees at most once in each direction. For example, with west
    // 170 and east 190, a longitude of -175 becomes 185 and is kept.
    if (p.longitude > box.east) p.longitude -= 360.0;
    if (p.longitude < box.west) p.longitude += 360.0;
    if (p.longitude < box.west || p.longitude > box.east || p.latitude < box.south || p.latitude > box.north) {
      ++outsideBox_;
      continue;
    }
    points_.push_back(p);
  }
  // near() finds its bounds by binary search on time, which needs this order. The stable sort
  // keeps points of equal time in their input order.
  std::stable_sort(points_.begin(), points_.end(),
                   [](const ObservedPoint& a, const ObservedPoint& b) { return a.time < b.time; });
  used_.assign(points_.size(), false);
}

std::span<const ObservedPoint> SoundingSelection::near(double epoch, double window) {
  const auto byTime = [](const ObservedPoint& p, double t) { return p.time < t; };
  // Both bounds come from lower_bound, so the slice is half-open. With epoch 3600 and window 300,
  // a point at 3300 is in and one at 3900 is out.
  const auto first = std::lower_bound(points_.begin(), points_.end(), epoch - window, byTime);
  const auto last = std::lower_bound(first, points_.end(), epoch + window, byTime);
  const auto from = static_cast<std::size_t>(first - points_.begin());
  const auto to = static_cast<std::size_t>(last - points_.begin());
  // used_ runs parallel to points_, index for index, so marking the same range flags exactly the
  // returned points.
  std::fill(used_.begin() + static_cast<std::ptrdiff_t>(from), used_.begin() + static_cast<std::ptrdiff_t>(to), true);
  return {points_.data() + from, to - from};
}

long SoundingSelection::unused() const { return static_cast<long>(std::count(used_.begin(), used_.end(), false)); }

std::string soundingFileText(std::span<const ObservedPoint> points, const SoundingLayout& layout) {
  // The first value number that holds neither an input nor a result.
  const std::int32_t taken[] = {layout.latitude, layout.longitude, layout.height, layout.observed,
                                layout.model, layout.logRatio, layout.relativeDifference};
  // free starts at 1 and steps past each taken number. If the layout takes 1, 2, 3 and 5, free
  // becomes 4.
  std::int32_t free = 1;
  while (std::find(std::begin(taken), std::end(taken), free) != std::end(taken)) ++free;

  std::string text;
  text.reserve(points.size() * 96);
  char field[64];
  for (const ObservedPoint& p : points) {
    // Whole milliseconds, carried into the second where they round up to it.
    const double milliseconds = std::round(p.time * 1000.0);
    const double whole = std::floor(milliseconds / 1000.0);
    const CivilTime t = civilTime(whole);
    std::snprintf(field, sizeof field, "%4d %2d %2d %2d %2d %2d", t.year, t.month, t.day, t.hour, t.minute,
                  static_cast<int>(t.second));
    text += field;
    // Only a layout of seven integer fields gets a millisecond column after the six date fields.
    if (layout.integerCount == 7) {
      std::snprintf(field, sizeof field, " %3d", static_cast<int>(milliseconds - whole * 1000.0));
      text += field;
    }
    for (std::int32_t v = 1; v <= layout.realCount; ++v) {
      if (v == layout.latitude) std::snprintf(field, sizeof field, " %9.4f", p.latitude);
      else if (v == layout.longitude) std::snprintf(field, sizeof field, " %9.4f", p.longitude);
      else if (v == layout.height) std::snprintf(field, sizeof field, " %9.3f", p.height);
      else if (v == layout.observed) std::snprintf(field, sizeof field, " %.6e", p.density);
      else if (v == free) std::snprintf(field, sizeof field, " %d", p.profile);
      else std::snprintf(field, sizeof field, " 0");
      text += field;
    }
    text += '\n';
  }
  return text;
}

}  // namespace vprf
