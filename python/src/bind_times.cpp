// vprf._core: civil dates and times of instants, by the library's calendar.
#include <cstdint>
#include <stdexcept>

#include <vprf/time.hpp>

#include "bind_common.hpp"

namespace vprf::python {

namespace {

using Int64s = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// Whole minutes since 2000-01-01 00:00 of a valid civil time.
std::int64_t minutesSince2000(const CivilTime& t) {
  return static_cast<std::int64_t>(secondsSince2000(t)) / 60;
}

// Year, month, day, hour and minute (int32 arrays) of instants given as
// whole minutes since 2000-01-01 00:00 UTC; years 1 to 9999 only. The
// seconds of such instants (below 2^38) are exact in a double.
py::dict civilMinutes(const Int64s& minutes) {
  if (minutes.ndim() != 1) throw std::invalid_argument("minutes must be 1-D");
  const std::int64_t first = minutesSince2000(CivilTime{1, 1, 1, 0, 0, 0.0});
  const std::int64_t end = minutesSince2000(CivilTime{9999, 12, 31, 24, 0, 0.0});
  const py::ssize_t n = minutes.size();
  py::array_t<std::int32_t> year(n), month(n), day(n), hour(n), minute(n);
  const std::int64_t* in = minutes.data();
  std::int32_t *y = year.mutable_data(), *mo = month.mutable_data(), *d = day.mutable_data(),
               *h = hour.mutable_data(), *mi = minute.mutable_data();
  for (py::ssize_t k = 0; k < n; ++k) {
    if (in[k] < first || in[k] >= end) throw std::invalid_argument("invalid time: years 1 to 9999 only");
  }
  {
    py::gil_scoped_release unlocked;
    for (py::ssize_t k = 0; k < n; ++k) {
      const CivilTime t = civilTime(static_cast<double>(in[k]) * 60.0);
      y[k] = t.year;
      mo[k] = t.month;
      d[k] = t.day;
      h[k] = t.hour;
      mi[k] = t.minute;
    }
  }
  py::dict out;
  out["year"] = year;
  out["month"] = month;
  out["day"] = day;
  out["hour"] = hour;
  out["minute"] = minute;
  return out;
}

}  // namespace

void bindTimes(py::module_& m) { m.def("civil_minutes", &civilMinutes); }

}  // namespace vprf::python
