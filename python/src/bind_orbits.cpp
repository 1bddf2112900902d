// vprf._core: satellite orbits of SP3 files.
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <vprf/orbits.hpp>

#include "bind_common.hpp"

namespace vprf::python {

namespace {

// SP3 files read and merged.
std::shared_ptr<vprf::Orbits> readSp3(const std::vector<std::string>& names) {
  // The GIL is released for all the reading and merging, since only C++ strings and objects are
  // used.
  py::gil_scoped_release unlocked;
  std::vector<vprf::Orbits> files;
  // Each file is read in the order given, then all are merged into one Orbits. It is returned as
  // shared_ptr to match the holder type declared for Orbits in bindOrbits.
  for (const std::string& name : names) files.push_back(vprf::readSp3(name));
  return std::make_shared<vprf::Orbits>(vprf::mergeOrbits(files));
}

// Positions (n x 3, metres) of a satellite at times, and the status of each
// (0 ok, 1 outside the span, 2 no value, 3 in or next to a gap of the epochs).
py::tuple orbitPositions(const vprf::Orbits& orbits, const std::string& satellite, const Doubles& time) {
  // satelliteIndex returns satellites.size() for a name it does not find, which is turned into
  // ValueError here.
  const std::size_t index = vprf::satelliteIndex(orbits, satellite);
  if (index == orbits.satellites.size()) throw std::invalid_argument("no satellite '" + satellite + "' in the orbits");
  const py::ssize_t n = time.size();
  py::array_t<double> out({n, py::ssize_t{3}});
  py::array_t<std::int32_t> status(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    std::array<double, 3> p{};
    const vprf::OrbitStatus s = vprf::orbitPosition(orbits, index, time.at(k), p);
    status.mutable_at(k) = static_cast<std::int32_t>(s);
    for (py::ssize_t c = 0; c < 3; ++c) {
      // Coordinates are NaN whenever the status is not ok, so status says why a row has no
      // position.
      out.mutable_at(k, c) = s == vprf::OrbitStatus::ok ? p[static_cast<std::size_t>(c)]
                                                         : std::numeric_limits<double>::quiet_NaN();
    }
  }
  return py::make_tuple(out, status);
}

}  // namespace

void bindOrbits(py::module_& m) {
  py::class_<Orbits, std::shared_ptr<Orbits>>(m, "Orbits")
      .def_property_readonly("satellites", [](const Orbits& o) { return o.satellites; })
      .def_property_readonly("epochs", [](const Orbits& o) { return o.epochs; })
      .def_property_readonly("time_system", [](const Orbits& o) { return o.timeSystem; })
      .def_property_readonly("positions",
                             [](const Orbits& o) {
                               // The array is shaped epochs × satellites × 3. The loop copies each
                               // entry of o.positions in turn, advancing the write pointer by that
                               // entry's length.
                               py::array_t<double> out({static_cast<py::ssize_t>(o.epochs.size()),
                                                        static_cast<py::ssize_t>(o.satellites.size()),
                                                        py::ssize_t{3}});
                               double* data = out.mutable_data();
                               for (const auto& p : o.positions) data = std::copy(p.begin(), p.end(), data);
                               return out;
                             })
      .def("position", &orbitPositions);
  m.def("read_sp3", &readSp3);
}

}  // namespace vprf::python
