// vprf._core: the real-data readers: IONEX maps (and TEC interpolated from
// them), GIRO ionosonde exports and observations of electron density.
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vprf/giro.hpp>
#include <vprf/ionex.hpp>
#include <vprf/observations.hpp>

#include "bind_common.hpp"

namespace vprf::python {

// Turns the library's counts of observation points left out, one per reason, into a dict. The
// snake_case keys set here are the names Python reads.
py::dict leftOutCounts(const vprf::PointsLeftOut& out) {
  py::dict d;
  d["missing"] = out.missing;
  d["off_the_globe"] = out.offTheGlobe;
  d["density_not_positive"] = out.densityNotPositive;
  d["density_too_large"] = out.densityTooLarge;
  d["height_outside"] = out.heightOutside;
  return d;
}

namespace {

// IONEX files read and merged on one time line. Returns the maps (kept in
// C++ for interpolation) and the readers' warnings.
py::tuple readIonex(const std::vector<std::string>& names) {
  // A shared_ptr, because TecMaps is bound with a shared_ptr holder below. The returned Python
  // object holds this pointer, so the maps stay in C++ for later interpolate calls.
  auto maps = std::make_shared<vprf::TecMaps>();
  std::vector<std::string> warnings;
  {
    // Only C++ objects are used in this block. The names are already std::strings, and the
    // warnings become Python strings when the tuple is built after the lock is back.
    py::gil_scoped_release unlocked;
    std::vector<vprf::IonexFile> files;
    for (const std::string& name : names) {
      // An exception from a reader leaves the block, and the guard takes the lock back as it
      // unwinds. Warnings are gathered file by file, in the order of names.
      files.push_back(vprf::readIonex(name));
      for (const std::string& warning : files.back().warnings) warnings.push_back(warning);
    }
    *maps = vprf::mergeIonex(std::move(files));
  }
  return py::make_tuple(maps, warnings);
}

// The maps' TEC as [map, row, column] in the file's order, NaN = no value.
py::array_t<double> tecValues(const vprf::TecMaps& maps) {
  // The shape is [maps, latCount, lonCount]. For example, 3 maps on a 71 by 73 grid give a 3 x 71
  // x 73 array.
  const py::ssize_t rows = maps.grid.latCount, columns = maps.grid.lonCount;
  py::array_t<double> out({static_cast<py::ssize_t>(maps.maps.size()), rows, columns});
  double* data = out.mutable_data();
  // std::copy returns the end of what it wrote, so data moves on map by map and lays the maps end
  // to end.
  for (const vprf::IonexMap& map : maps.maps) data = std::copy(map.tec.begin(), map.tec.end(), data);
  return out;
}

// TEC at places and instants (seconds since 2000) and the status of each
// value (vprf::TecStatus as an integer).
py::tuple interpolate(const vprf::TecMaps& maps, const Doubles& latitude, const Doubles& longitude,
                      const Doubles& time, const std::string& methodName) {
  vprf::TimeInterpolation method;
  // method is set only when parsing succeeds. pybind11 raises the std::invalid_argument as
  // ValueError.
  if (!vprf::parseTimeInterpolation(methodName, method)) {
    throw std::invalid_argument("time_interpolation is rotated, linear or nearest, not '" +
                                methodName + "'");
  }
  // latitude's size sets n. The three checks then need each array to be 1-D with n values, so a
  // 2-D latitude whose size is n is refused too.
  const py::ssize_t n = latitude.size();
  requireLength(latitude, n, "latitude");
  requireLength(longitude, n, "longitude");
  requireLength(time, n, "time");
  py::array_t<double> tec(n);
  py::array_t<std::int32_t> status(n);
  const double *lat = latitude.data(), *lon = longitude.data(), *t = time.data();
  double* value = tec.mutable_data();
  std::int32_t* code = status.mutable_data();
  {
    py::gil_scoped_release unlocked;
    // Each point is interpolated on its own with the chosen time method. Its integer status sits
    // at the same index as its TEC value.
    for (py::ssize_t k = 0; k < n; ++k) {
      const vprf::TecValue v = vprf::interpolateTec(maps, lat[k], lon[k], t[k], method);
      value[k] = v.tec;
      code[k] = static_cast<std::int32_t>(v.status);
    }
  }
  return py::make_tuple(tec, status);
}

// Reads a GIRO export with the lock released, then unpacks it into one array per field, record by
// record in the reader's order. The station's details and the reader's duplicate and no-data
// counters are passed on as they stand.
py::dict readGiro(const std::string& name) {
  vprf::GiroFile file;
  {
    py::gil_scoped_release unlocked;
    file = vprf::readGiro(name);
  }
  const py::ssize_t n = static_cast<py::ssize_t>(file.records.size());
  py::array_t<double> time(n), foF2(n), hmF2(n);
  py::array_t<std::int32_t> confidence(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const vprf::GiroRecord& r = file.records[static_cast<std::size_t>(k)];
    time.mutable_at(k) = r.time;
    confidence.mutable_at(k) = r.confidence;
    foF2.mutable_at(k) = r.foF2;
    hmF2.mutable_at(k) = r.hmF2;
  }
  py::dict d;
  d["name"] = file.station.name;
  d["code"] = file.station.code;
  d["latitude"] = file.station.latitude;
  d["longitude"] = file.station.longitude;
  d["time"] = time;
  // The key "cs" carries each record's confidence as int32.
  d["cs"] = confidence;
  d["foF2"] = foF2;
  d["hmF2"] = hmF2;
  d["duplicates"] = file.duplicates;
  d["no_data"] = file.noData;
  d["no_data_reason"] = file.noDataReason;
  return d;
}

// Reads an observation file with the lock released, then spreads the points into parallel arrays.
// profile is the reader's int32 number for each point. profiles, points_read and the left-out
// counts are the file's own totals.
py::dict readObservations(const std::string& name) {
  vprf::ObservationFile file;
  {
    py::gil_scoped_release unlocked;
    file = vprf::readObservations(name);
  }
  const py::ssize_t n = static_cast<py::ssize_t>(file.points.size());
  py::array_t<double> time(n), latitude(n), longitude(n), height(n), density(n);
  py::array_t<std::int32_t> profile(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const vprf::ObservedPoint& p = file.points[static_cast<std::size_t>(k)];
    time.mutable_at(k) = p.time;
    latitude.mutable_at(k) = p.latitude;
    longitude.mutable_at(k) = p.longitude;
    height.mutable_at(k) = p.height;
    density.mutable_at(k) = p.density;
    profile.mutable_at(k) = p.profile;
  }
  py::dict d;
  d["time"] = time;
  d["latitude"] = latitude;
  d["longitude"] = longitude;
  d["height"] = height;
  d["density"] = density;
  d["profile"] = profile;
  d["profiles"] = file.profiles;
  d["points_read"] = file.pointsRead;
  d["left_out"] = leftOutCounts(file.leftOut);
  return d;
}

}  // namespace

void bindRealData(py::module_& m) {
  // The shared_ptr holder matches what readIonex returns. All properties are read-only views of
  // the grid and the maps.
  py::class_<TecMaps, std::shared_ptr<TecMaps>>(m, "TecMaps")
      .def_property_readonly("lat1", [](const TecMaps& t) { return t.grid.lat1; })
      .def_property_readonly("dlat", [](const TecMaps& t) { return t.grid.dlat; })
      .def_property_readonly("lat_count", [](const TecMaps& t) { return t.grid.latCount; })
      .def_property_readonly("lon1", [](const TecMaps& t) { return t.grid.lon1; })
      .def_property_readonly("dlon", [](const TecMaps& t) { return t.grid.dlon; })
      .def_property_readonly("lon_count", [](const TecMaps& t) { return t.grid.lonCount; })
      .def_property_readonly("epochs",
                             [](const TecMaps& t) {
                               // Each access builds a new array of the maps' epochs, in map order.
                               py::array_t<double> out(static_cast<py::ssize_t>(t.maps.size()));
                               for (std::size_t k = 0; k < t.maps.size(); ++k) {
                                 out.mutable_at(static_cast<py::ssize_t>(k)) = t.maps[k].epoch;
                               }
                               return out;
                             })
      .def_property_readonly("tec", &tecValues)
      .def("interpolate", &interpolate);
  m.def("read_ionex", &readIonex);
  m.def("read_giro", &readGiro);
  m.def("read_observations", &readObservations);
}

}  // namespace vprf::python
