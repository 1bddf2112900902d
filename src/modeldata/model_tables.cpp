/*
 * IndexTable stores dates densely: one flat vector with nine planes per date slot, plus a parallel
 * per-day flag marking stored records. Every year, month 1-12 and day 1-31 combination has a slot,
 * including impossible dates such as 31 February. validDate guards every public entry, so
 * dayOffset only ever sees in-range dates.
 */
#include "modeldata/model_tables.hpp"

#include <algorithm>

namespace vprf {

namespace {

constexpr std::int32_t kMonths = 12;
constexpr std::int32_t kDays = 31;
constexpr std::int32_t kPlanes = 9;
constexpr std::size_t kDayPlanes = kPlanes;
// 300 years, so kSlots = 300 * 12 * 31 * 9 = 1,004,400.
constexpr std::size_t kYears = IndexTable::lastYear - IndexTable::firstYear + 1;
constexpr std::size_t kSlots = kYears * kMonths * kDays * kPlanes;

bool validDate(std::int32_t year, std::int32_t month, std::int32_t day) {
  return year >= IndexTable::firstYear && year <= IndexTable::lastYear && month >= 1 &&
         month <= kMonths && day >= 1 && day <= kDays;
}

// Position of plane 1 of a valid date; the nine planes of a day are adjacent.
std::size_t dayOffset(std::int32_t year, std::int32_t month, std::int32_t day) {
  const auto y = static_cast<std::size_t>(year - IndexTable::firstYear);
  const auto m = static_cast<std::size_t>(month - 1);
  const auto d = static_cast<std::size_t>(day - 1);
  // For example 1900-01-02 gives 9, and 1901-01-01 gives (12 * 31) * 9 = 3348.
  return ((y * kMonths + m) * kDays + d) * kPlanes;
}

}  // namespace

// stored_ has one flag per day: 1,004,400 / 9 = 111,600.
IndexTable::IndexTable() : values_(kSlots, 0), stored_(kSlots / kDayPlanes, false) {}

void IndexTable::clear() {
  std::fill(values_.begin(), values_.end(), 0);
  std::fill(stored_.begin(), stored_.end(), false);
}

bool IndexTable::store(std::int32_t year, std::int32_t month, std::int32_t day,
                       const std::array<std::int32_t, 9>& planes) {
  if (!validDate(year, month, day)) return false;
  std::copy(planes.begin(), planes.end(),
            values_.begin() + static_cast<std::ptrdiff_t>(dayOffset(year, month, day)));
  // Dividing plane 1's offset by nine gives the day number. A repeated date overwrites the earlier
  // record and returns true again, so the loader counts it twice.
  stored_[dayOffset(year, month, day) / kDayPlanes] = true;
  return true;
}

bool IndexTable::holds(std::int32_t year, std::int32_t month, std::int32_t day) const {
  return validDate(year, month, day) && stored_[dayOffset(year, month, day) / kDayPlanes];
}

std::int32_t IndexTable::value(std::int32_t year, std::int32_t month, std::int32_t day,
                               std::int32_t plane) const {
  // Gives 0 both for an invalid request and for a date never stored; holds tells the two apart.
  if (!validDate(year, month, day) || plane < 1 || plane > kPlanes) return 0;
  return values_[dayOffset(year, month, day) + static_cast<std::size_t>(plane - 1)];
}

}  // namespace vprf
