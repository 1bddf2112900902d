#pragma once
// What the binding files of vprf._core share: the array types the pure
// Python layer hands over (already broadcast, converted and flattened), the
// checks of their lengths, and one function per concept that adds its
// bindings to the module. Each bind_*.cpp binds public headers only.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include <vprf/grid_data.hpp>
#include <vprf/observations.hpp>

namespace vprf::python {

namespace py = pybind11;

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Ints = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

inline void requireLength(const py::array& array, py::ssize_t length, const char* name) {
  if (array.ndim() != 1 || array.shape(0) != length) {
    throw std::invalid_argument(std::string(name) + " must be 1-D with one value per record");
  }
}

inline std::span<const double> spanOf(const Doubles& a) {
  return {a.data(), static_cast<std::size_t>(a.size())};
}

// A grid of 1-D axes and 2-D layers [lat, lon] (bind_grid.cpp).
Grid gridFromArrays(const Doubles& lon, const Doubles& lat, const py::list& layers);

// The left-out counts of observations by reason, as the summary names them
// (bind_realdata.cpp).
py::dict leftOutCounts(const PointsLeftOut& out);

void bindFit(py::module_& m);
void bindProfile(py::module_& m);
void bindGrid(py::module_& m);
void bindRuns(py::module_& m);
void bindRealData(py::module_& m);
void bindPrep(py::module_& m);
void bindField(py::module_& m);
void bindOrbits(py::module_& m);
void bindTimes(py::module_& m);

}  // namespace vprf::python
