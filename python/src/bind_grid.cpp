// vprf._core: grid files (read with their node axes, written, cut at the
// ends of their grids).
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vprf/grid.hpp>
#include <vprf/grid_data.hpp>

#include "bind_common.hpp"

namespace vprf::python {

vprf::Grid gridFromArrays(const Doubles& lon, const Doubles& lat, const py::list& layers) {
  if (lon.ndim() != 1 || lat.ndim() != 1) throw std::invalid_argument("lon and lat must be 1-D");
  vprf::Grid grid;
  grid.lon.assign(lon.data(), lon.data() + lon.size());
  grid.lat.assign(lat.data(), lat.data() + lat.size());
  for (const py::handle& item : layers) {
    const Doubles layer = item.cast<Doubles>();
    if (layer.ndim() != 2 || layer.shape(0) != lat.size() || layer.shape(1) != lon.size()) {
      throw std::invalid_argument("each layer must have the shape (len(lat), len(lon))");
    }
    grid.layers.emplace_back(layer.data(), layer.data() + layer.size());
  }
  return grid;
}

namespace {

// The grid file's layers with its axes as the reader names them: the
// decimal nodes between the header's first and last node (vprf::decimalAxis).
py::tuple readGrid(const std::string& path) {
  vprf::Grid grid;
  std::vector<double> lon, lat;
  {
    py::gil_scoped_release unlocked;
    grid = vprf::readGridFile(path);
    lon = vprf::decimalAxis(grid.lonFirst, grid.lonLast, grid.lon.size());
    lat = vprf::decimalAxis(grid.latFirst, grid.latLast, grid.lat.size());
  }
  const py::ssize_t nx = static_cast<py::ssize_t>(grid.lon.size());
  const py::ssize_t ny = static_cast<py::ssize_t>(grid.lat.size());
  py::list layers;
  for (const std::vector<double>& values : grid.layers) {
    py::array_t<double> layer({ny, nx});
    std::copy(values.begin(), values.end(), layer.mutable_data());
    layers.append(layer);
  }
  return py::make_tuple(py::array_t<double>(nx, lon.data()), py::array_t<double>(ny, lat.data()), layers);
}

// Rows in the program's default layout, or in the configuration file's
// notation when rowFormat is given.
void writeGrid(const std::string& path, const Doubles& lon, const Doubles& lat,
               const py::list& layers, const std::optional<std::string>& rowFormat) {
  const vprf::Grid grid = gridFromArrays(lon, lat, layers);
  py::gil_scoped_release unlocked;
  if (rowFormat) {
    vprf::writeGridFile(path, grid, *rowFormat);
  } else {
    vprf::writeGridFile(path, grid);
  }
}

// The grid ends of vprf::gridEndLines, with the interpreter free meanwhile.
std::vector<std::size_t> gridEndLines(const std::string& path) {
  py::gil_scoped_release unlocked;
  return vprf::gridEndLines(path);
}

}  // namespace

void bindGrid(py::module_& m) {
  m.def("read_grid", &readGrid);
  m.def("write_grid", &writeGrid);
  m.def("grid_end_lines", &gridEndLines);
}

}  // namespace vprf::python
