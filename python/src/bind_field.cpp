// vprf._core: the electron density of grid stacks as a field in space and
// time (vprf::Field, vprf::FieldSeries): densities, vertical and slant TEC,
// cubes.
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vprf/field.hpp>
#include <vprf/tec.hpp>

#include "bind_common.hpp"

namespace vprf::python {

namespace {

// TEC results as arrays: total, part above 1000 km, reason.
py::tuple tecArrays(const std::vector<vprf::Tec>& tec) {
  const py::ssize_t n = static_cast<py::ssize_t>(tec.size());
  py::array_t<double> total(n), above(n);
  py::array_t<std::int32_t> reason(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const vprf::Tec& t = tec[static_cast<std::size_t>(k)];
    total.mutable_at(k) = t.total;
    above.mutable_at(k) = t.above1000km;
    reason.mutable_at(k) = static_cast<std::int32_t>(t.reason);
  }
  return py::make_tuple(total, above, reason);
}

// Rays from flattened receiver arrays and either azimuth and elevation or
// satellites (n x 3, ECEF metres), at the times.
std::vector<vprf::Ray> raysOf(const Doubles& latitude, const Doubles& longitude, const Doubles& height,
                              const py::object& azimuth, const py::object& elevation, const py::object& satellite,
                              const Doubles& time) {
  const py::ssize_t n = latitude.size();
  requireLength(longitude, n, "receiver_longitude");
  requireLength(height, n, "receiver_height");
  requireLength(time, n, "time");
  std::vector<vprf::Ray> rays(static_cast<std::size_t>(n));
  Doubles az, el, sat;
  if (satellite.is_none()) {
    az = azimuth.cast<Doubles>();
    el = elevation.cast<Doubles>();
    requireLength(az, n, "azimuth");
    requireLength(el, n, "elevation");
  } else {
    sat = satellite.cast<Doubles>();
    if (sat.ndim() != 2 || sat.shape(0) != n || sat.shape(1) != 3) {
      throw std::invalid_argument("satellite must be (rays, 3)");
    }
  }
  for (py::ssize_t k = 0; k < n; ++k) {
    vprf::Ray& r = rays[static_cast<std::size_t>(k)];
    r.latitude = latitude.at(k);
    r.longitude = longitude.at(k);
    r.height = height.at(k);
    r.time = time.at(k);
    if (satellite.is_none()) {
      r.azimuth = az.at(k);
      r.elevation = el.at(k);
    } else {
      r.toSatellite = true;
      r.satellite = {sat.at(k, 0), sat.at(k, 1), sat.at(k, 2)};
    }
  }
  return rays;
}

py::tuple slantArrays(const std::vector<vprf::SlantTec>& results) {
  std::vector<vprf::Tec> tec;
  const py::ssize_t n = static_cast<py::ssize_t>(results.size());
  py::array_t<double> azimuth(n), elevation(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const vprf::SlantTec& r = results[static_cast<std::size_t>(k)];
    tec.push_back(r.tec);
    azimuth.mutable_at(k) = r.azimuth;
    elevation.mutable_at(k) = r.elevation;
  }
  const py::tuple arrays = tecArrays(tec);
  return py::make_tuple(arrays[0], arrays[1], arrays[2], azimuth, elevation);
}

// Runs work(first, last) over 0..n in blocks with the interpreter free and
// checks for a signal between blocks: Ctrl-C (KeyboardInterrupt) ends a long
// call after the block at hand instead of after the whole of it. Every point
// is computed alone, so the blocks give the bits of one call.
template <class Work>
void interruptibly(std::size_t n, std::size_t block, const Work& work) {
  for (std::size_t first = 0; first < n; first += block) {
    const std::size_t last = std::min(n, first + block);
    {
      py::gil_scoped_release unlocked;
      work(first, last);
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
}

// Points of a block between checks for a signal: densities and vertical TEC
// take microseconds each, a line of sight up to a millisecond.
constexpr std::size_t kPointsPerCheck = std::size_t{1} << 16;
constexpr std::size_t kRaysPerCheck = std::size_t{1} << 12;

// The field of one stack or of a series behind one set of bindings: `time`
// is ignored by a single stack.
struct PyField {
  std::optional<vprf::Field> single;
  std::optional<vprf::FieldSeries> series;

  py::array_t<double> density(const Doubles& latitude, const Doubles& longitude, const Doubles& height,
                              const Doubles& time, std::size_t workers) const {
    const py::ssize_t n = latitude.size();
    requireLength(longitude, n, "longitude");
    requireLength(height, n, "height");
    requireLength(time, n, "time");
    py::array_t<double> out(n);
    const std::span<double> values(out.mutable_data(), static_cast<std::size_t>(n));
    interruptibly(values.size(), kPointsPerCheck, [&](std::size_t first, std::size_t last) {
      const auto part = [&](const Doubles& a) { return spanOf(a).subspan(first, last - first); };
      const std::span<double> into = values.subspan(first, last - first);
      if (single) single->density(part(latitude), part(longitude), part(height), into, workers);
      else series->density(part(latitude), part(longitude), part(height), part(time), into, workers);
    });
    return out;
  }

  py::tuple verticalTec(const Doubles& latitude, const Doubles& longitude, const Doubles& time, double bottom,
                        double top) const {
    const py::ssize_t n = latitude.size();
    requireLength(longitude, n, "longitude");
    requireLength(time, n, "time");
    std::vector<vprf::Tec> tec(static_cast<std::size_t>(n));
    interruptibly(tec.size(), kPointsPerCheck, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) {
        const py::ssize_t at = static_cast<py::ssize_t>(k);
        tec[k] = single ? single->verticalTec(latitude.at(at), longitude.at(at), bottom, top)
                        : series->verticalTec(latitude.at(at), longitude.at(at), time.at(at), bottom, top);
      }
    });
    return tecArrays(tec);
  }

  py::tuple slantTec(const Doubles& latitude, const Doubles& longitude, const Doubles& height,
                     const py::object& azimuth, const py::object& elevation, const py::object& satellite,
                     const Doubles& time, double top, std::size_t workers) const {
    const std::vector<vprf::Ray> rays = raysOf(latitude, longitude, height, azimuth, elevation, satellite, time);
    std::vector<vprf::SlantTec> results(rays.size());
    interruptibly(rays.size(), kRaysPerCheck, [&](std::size_t first, std::size_t last) {
      const std::span<const vprf::Ray> part = std::span<const vprf::Ray>(rays).subspan(first, last - first);
      const std::span<vprf::SlantTec> into = std::span<vprf::SlantTec>(results).subspan(first, last - first);
      if (single) single->slantTec(part, into, top, workers);
      else series->slantTec(part, into, top, workers);
    });
    return slantArrays(results);
  }

  py::array_t<double> cube(double time, const Doubles& heights, const Doubles& latitudes, const Doubles& longitudes,
                           std::size_t workers) const {
    py::array_t<double> out({heights.size(), latitudes.size(), longitudes.size()});
    const std::span<double> values(out.mutable_data(), static_cast<std::size_t>(out.size()));
    // Height slices, as many as make a block of points.
    const std::size_t slice = static_cast<std::size_t>(latitudes.size() * longitudes.size());
    const std::size_t perBlock = std::max<std::size_t>(1, kPointsPerCheck / std::max<std::size_t>(1, slice));
    interruptibly(static_cast<std::size_t>(heights.size()), perBlock, [&](std::size_t first, std::size_t last) {
      const std::span<const double> part = spanOf(heights).subspan(first, last - first);
      const std::span<double> into = values.subspan(first * slice, (last - first) * slice);
      if (single) single->cube(part, spanOf(latitudes), spanOf(longitudes), into, workers);
      else series->cube(time, part, spanOf(latitudes), spanOf(longitudes), into, workers);
    });
    return out;
  }
};

// The field of a stack on the reader's nodes; the epoch given (not NaN)
// replaces the one of the file's name.
PyField fieldFromFile(const std::string& path, double bottomsideRatio, double epoch) {
  py::gil_scoped_release unlocked;
  vprf::Field field = vprf::Field::read(path, bottomsideRatio);
  if (!std::isnan(epoch)) field = vprf::Field(field.stack(), bottomsideRatio, epoch);
  return PyField{std::move(field), std::nullopt};
}

PyField fieldFromStack(const Doubles& x, const Doubles& y, const py::list& layers, double bottomsideRatio,
                       double epoch) {
  return PyField{vprf::Field(gridFromArrays(x, y, layers), bottomsideRatio, epoch), std::nullopt};
}

PyField fieldSeries(const std::vector<PyField>& fields) {
  std::vector<vprf::Field> singles;
  for (const PyField& field : fields) {
    if (!field.single) throw std::invalid_argument("a series is made of the fields of single stacks");
    singles.push_back(*field.single);
  }
  return PyField{std::nullopt, vprf::FieldSeries(singles)};
}

}  // namespace

void bindField(py::module_& m) {
  py::class_<PyField>(m, "Field")
      .def_property_readonly("epoch", [](const PyField& f) { return f.single ? f.single->epoch() : 0.0; })
      .def_property_readonly("epochs",
                             [](const PyField& f) { return f.series ? f.series->epochs() : std::vector<double>{}; })
      .def_property_readonly("bottomside_ratio", [](const PyField& f) { return f.single->bottomsideRatio(); })
      .def_property_readonly("lon", [](const PyField& f) { return f.single->stack().lon; })
      .def_property_readonly("lat", [](const PyField& f) { return f.single->stack().lat; })
      .def("density", &PyField::density)
      .def("vertical_tec", &PyField::verticalTec)
      .def("slant_tec", &PyField::slantTec)
      .def("cube", &PyField::cube);
  m.def("field_from_file", &fieldFromFile);
  m.def("field_from_stack", &fieldFromStack);
  m.def("field_series", &fieldSeries);
  m.def("tec_reason", [](std::int32_t code) { return std::string(describe(static_cast<TecReason>(code))); });
}

}  // namespace vprf::python
