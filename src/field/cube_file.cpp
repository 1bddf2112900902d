#include "field/cube_file.hpp"

#include <netcdf.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/version.hpp"
#include "textio/output_file.hpp"
#include <vprf/errors.hpp>

namespace vprf {

namespace {

// A NetCDF file open for writing to the temporary file of an output; closed
// (and the temporary file removed) unless committed.
class NetcdfFile {
 public:
  explicit NetcdfFile(const std::string& name) : output_(name) {
    check(nc_create(output_.temporary().c_str(), NC_NETCDF4 | NC_CLOBBER, &id_));
    open_ = true;
  }
  ~NetcdfFile() {
    if (open_) nc_close(id_);
  }
  NetcdfFile(const NetcdfFile&) = delete;
  NetcdfFile& operator=(const NetcdfFile&) = delete;

  void check(int status) const {
    if (status != NC_NOERR) throw output_.fault(nc_strerror(status));
  }
  int id() const { return id_; }
  void text(int variable, const char* attribute, const std::string& value) const {
    check(nc_put_att_text(id_, variable, attribute, value.size(), value.c_str()));
  }
  void number(int variable, const char* attribute, double value) const {
    check(nc_put_att_double(id_, variable, attribute, NC_DOUBLE, 1, &value));
  }
  // Closes the file and puts it in place.
  void commit() {
    open_ = false;
    check(nc_close(id_));
    output_.commit();
  }

 private:
  OutputFile output_;
  int id_ = -1;
  bool open_ = false;
};

// A coordinate variable of its own dimension with its attributes.
int coordinate(const NetcdfFile& file, const char* name, std::size_t size, const char* units,
               const char* longName, const char* standardName) {
  int dimension = 0, variable = 0;
  file.check(nc_def_dim(file.id(), name, size, &dimension));
  file.check(nc_def_var(file.id(), name, NC_DOUBLE, 1, &dimension, &variable));
  file.text(variable, "units", units);
  file.text(variable, "long_name", longName);
  if (standardName != nullptr) file.text(variable, "standard_name", standardName);
  return variable;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

}  // namespace

void writeCubeFile(const std::string& name, const DensityCube& cube) {
  NetcdfFile file(name);
  const int time = coordinate(file, "time", cube.times.size(), "seconds since 2000-01-01 00:00:00", "time (UTC)",
                              "time");
  file.text(time, "calendar", "proleptic_gregorian");
  const int height = coordinate(file, "height", cube.heights.size(), "km", "height above the WGS84 ellipsoid",
                                "height_above_reference_ellipsoid");
  file.text(height, "positive", "up");
  file.text(height, "axis", "Z");
  const int latitude = coordinate(file, "latitude", cube.latitudes.size(), "degrees_north", "latitude", "latitude");
  const int longitude =
      coordinate(file, "longitude", cube.longitudes.size(), "degrees_east", "longitude", "longitude");
  int dimensions[4];
  for (int k = 0; k < 4; ++k) {
    const char* names[] = {"time", "height", "latitude", "longitude"};
    file.check(nc_inq_dimid(file.id(), names[k], &dimensions[k]));
  }
  int density = 0;
  file.check(nc_def_var(file.id(), "electron_density", NC_DOUBLE, 4, dimensions, &density));
  const double noValue = std::numeric_limits<double>::quiet_NaN();
  file.check(nc_def_var_fill(file.id(), density, 0, &noValue));
  file.text(density, "units", "m-3");
  file.text(density, "long_name", "electron density");
  file.text(density, "comment",
            "two-layer profile (F2 layer and plasmasphere) of the foF2, hmF2, Hs, tH and Hp maps, the parameters "
            "interpolated bilinearly between the nodes; NaN outside the maps' box or 85-20000 km");
  file.text(NC_GLOBAL, "Conventions", "CF-1.8");
  file.text(NC_GLOBAL, "title", "Electron density of vprf maps");
  file.text(NC_GLOBAL, "source", "vprf-cube " + std::string(kVersion));
  file.text(NC_GLOBAL, "source_files", joined(cube.sourceFiles));
  file.number(NC_GLOBAL, "bottomside_ratio", cube.bottomsideRatio);
  file.check(nc_enddef(file.id()));
  file.check(nc_put_var_double(file.id(), time, cube.times.data()));
  file.check(nc_put_var_double(file.id(), height, cube.heights.data()));
  file.check(nc_put_var_double(file.id(), latitude, cube.latitudes.data()));
  file.check(nc_put_var_double(file.id(), longitude, cube.longitudes.data()));
  file.check(nc_put_var_double(file.id(), density, cube.density.data()));
  file.commit();
}

}  // namespace vprf
