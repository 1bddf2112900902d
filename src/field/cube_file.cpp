/*
 * Writes NetCDF-4 files of electron-density cubes and of stacked maps into the temporary file of
 * an output, which is put in place only when every step has succeeded. Each writer first defines
 * the coordinates, then the variables with chunking, deflation and attributes, and global
 * attributes. It then leaves define mode with nc_enddef and only after that writes the data. Any
 * library error becomes the output's fault exception, and the NetcdfFile destructor closes a
 * half-written file.
 */
#include "field/cube_file.hpp"

#include <netcdf.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/version.hpp"
#include "textio/output_file.hpp"
#include <vprf/errors.hpp>
#include <vprf/models.hpp>

namespace vprf {

namespace {

// A NetCDF file open for writing to the temporary file of an output; closed
// (and the temporary file removed) unless committed.
class NetcdfFile {
 public:
  // Creates the file at the output's temporary path, with NC_CLOBBER so any file already there is
  // overwritten. open_ is set only after nc_create has succeeded, so a failed create never leads
  // to closing an unassigned id.
  explicit NetcdfFile(const std::string& name) : output_(name) {
    check(nc_create(output_.temporary().c_str(), NC_NETCDF4 | NC_CLOBBER, &id_));
    open_ = true;
  }
  // Closes without checking the status, on the path where an exception unwinds before commit.
  // output_ is destroyed after this body, so the file is already closed when its temporary is
  // dealt with.
  ~NetcdfFile() {
    if (open_) nc_close(id_);
  }
  NetcdfFile(const NetcdfFile&) = delete;
  NetcdfFile& operator=(const NetcdfFile&) = delete;

  // Turns any non-zero NetCDF status into the exception made by output_.fault from the library's
  // message text.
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
    // open_ is cleared before nc_close, so if closing fails and check throws, the destructor does
    // not close the same id a second time.
    open_ = false;
    check(nc_close(id_));
    // Reached only after a successful close, so a file whose final write failed is never put in
    // place.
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
  // Defines a dimension and a double variable with the same name; NetCDF treats such a variable as
  // that dimension's coordinate variable. standard_name is written only when one is given.
  int dimension = 0, variable = 0;
  file.check(nc_def_dim(file.id(), name, size, &dimension));
  file.check(nc_def_var(file.id(), name, NC_DOUBLE, 1, &dimension, &variable));
  file.text(variable, "units", units);
  file.text(variable, "long_name", longName);
  if (standardName != nullptr) file.text(variable, "standard_name", standardName);
  return variable;
}

// Single precision, shuffled and deflated, one chunk per time: the whole
// of a time's values, which a reader of one time takes at once.
constexpr int kDeflateLevel = 4;
// chunk gives one length per dimension of the variable. Shuffle is on, and deflation uses level
// kDeflateLevel.
void compress(const NetcdfFile& file, int variable, const std::vector<std::size_t>& chunk) {
  file.check(nc_def_var_chunking(file.id(), variable, NC_CHUNKED, chunk.data()));
  file.check(nc_def_var_deflate(file.id(), variable, 1, 1, kDeflateLevel));
}

// A single-precision variable over the dimensions, NaN where it has no value.
int floatVariable(const NetcdfFile& file, const char* name, const std::vector<int>& dimensions,
                  const std::vector<std::size_t>& chunk, const std::string& units, const std::string& longName) {
  // The values are stored as float. The fill value is a quiet NaN, so every element never written
  // reads back as NaN.
  int variable = 0;
  file.check(nc_def_var(file.id(), name, NC_FLOAT, static_cast<int>(dimensions.size()), dimensions.data(), &variable));
  compress(file, variable, chunk);
  const float noValue = std::numeric_limits<float>::quiet_NaN();
  file.check(nc_def_var_fill(file.id(), variable, 0, &noValue));
  file.text(variable, "units", units);
  file.text(variable, "long_name", longName);
  return variable;
}

// Narrows each double to float, then writes the whole variable in one call. values must hold at
// least the product of the variable's dimension lengths, in row-major order.
void putFloats(const NetcdfFile& file, int variable, const std::vector<double>& values) {
  const std::vector<float> single(values.begin(), values.end());
  file.check(nc_put_var_float(file.id(), variable, single.data()));
}

// The time, latitude and longitude coordinates.
struct TimeAndPlace {
  int time = 0, latitude = 0, longitude = 0;
};
// Time counts seconds since 2000-01-01 on the proleptic Gregorian calendar, the same count as the
// system's calendar.
TimeAndPlace timeAndPlace(const NetcdfFile& file, std::size_t times, std::size_t latitudes,
                          std::size_t longitudes) {
  TimeAndPlace c;
  c.time = coordinate(file, "time", times, "seconds since 2000-01-01 00:00:00", "time (UTC)", "time");
  file.text(c.time, "calendar", "proleptic_gregorian");
  c.latitude = coordinate(file, "latitude", latitudes, "degrees_north", "latitude", "latitude");
  c.longitude = coordinate(file, "longitude", longitudes, "degrees_east", "longitude", "longitude");
  return c;
}

// Looks up by name a dimension that coordinate() defined, since coordinate returns only the
// variable's id.
int dimension(const NetcdfFile& file, const char* name) {
  int id = 0;
  file.check(nc_inq_dimid(file.id(), name, &id));
  return id;
}

// Separates the names with single spaces and adds no leading space; an empty list gives an empty
// attribute.
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

}  // namespace

void writeCubeFile(const std::string& name, const DensityCube& cube) {
  NetcdfFile file(name);
  const TimeAndPlace c = timeAndPlace(file, cube.times.size(), cube.latitudes.size(), cube.longitudes.size());
  const int height = coordinate(file, "height", cube.heights.size(), "km", "height above the WGS84 ellipsoid",
                                "height_above_reference_ellipsoid");
  file.text(height, "positive", "up");
  file.text(height, "axis", "Z");
  const int t = dimension(file, "time"), h = dimension(file, "height"), y = dimension(file, "latitude"),
            x = dimension(file, "longitude");
  const std::size_t ny = cube.latitudes.size(), nx = cube.longitudes.size();
  // The dimension order is time, height, latitude, longitude, with longitude varying fastest. One
  // chunk holds every height of one time step.
  const int density = floatVariable(file, "electron_density", {t, h, y, x}, {1, cube.heights.size(), ny, nx},
                                    "m-3", "electron density");
  file.text(density, "comment",
            "two-layer profile (F2 layer and plasmasphere) of the foF2, hmF2, Hs, tH and Hp maps, the parameters "
            "interpolated bilinearly between the nodes; NaN outside the maps' box or 85-20000 km");
  const int tec = floatVariable(file, "vertical_tec", {t, y, x}, {1, ny, nx}, "TECU",
                                "vertical TEC of the profile from 85 to 20000 km");
  file.text(tec, "comment", "1 TECU = 1e16 electrons per m2; the profile's height integral, as vprf-stec's vertical_tec");
  file.text(NC_GLOBAL, "Conventions", "CF-1.8");
  file.text(NC_GLOBAL, "title", "Electron density of vprf maps");
  file.text(NC_GLOBAL, "source", "vprf-cube " + std::string(kVersion));
  file.text(NC_GLOBAL, "source_files", joined(cube.sourceFiles));
  file.number(NC_GLOBAL, "bottomside_ratio", cube.bottomsideRatio);
  // Every definition and attribute must come before nc_enddef; all data writes follow it.
  file.check(nc_enddef(file.id()));
  file.check(nc_put_var_double(file.id(), c.time, cube.times.data()));
  file.check(nc_put_var_double(file.id(), height, cube.heights.data()));
  file.check(nc_put_var_double(file.id(), c.latitude, cube.latitudes.data()));
  file.check(nc_put_var_double(file.id(), c.longitude, cube.longitudes.data()));
  // cube.density and cube.verticalTec must follow the dimension order defined above, with nx
  // varying fastest within each row.
  putFloats(file, density, cube.density);
  putFloats(file, tec, cube.verticalTec);
  file.commit();
}

void writeMapsFile(const std::string& name, const StackMaps& maps) {
  NetcdfFile file(name);
  const TimeAndPlace c = timeAndPlace(file, maps.times.size(), maps.latitudes.size(), maps.longitudes.size());
  const std::vector<int> dimensions{dimension(file, "time"), dimension(file, "latitude"), dimension(file, "longitude")};
  const std::vector<std::size_t> chunk{1, maps.latitudes.size(), maps.longitudes.size()};
  std::vector<int> ids;
  // Real variables become floats with a NaN fill. Flag variables become ints carrying flag_masks
  // and flag_meanings. Any other kind becomes a byte holding 0 or 1 for not converged or
  // converged.
  for (const MapVariable& v : maps.variables) {
    int id = 0;
    if (v.kind == MapVariable::Kind::real) {
      id = floatVariable(file, v.name.c_str(), dimensions, chunk, v.units, v.longName);
    } else {
      const bool flags = v.kind == MapVariable::Kind::flags;
      file.check(nc_def_var(file.id(), v.name.c_str(), flags ? NC_INT : NC_BYTE, 3, dimensions.data(), &id));
      compress(file, id, chunk);
      file.text(id, "long_name", v.longName);
      if (flags) {
        std::vector<int> masks;
        std::string meanings;
        // Masks and meanings are built in one pass over fitFlagNames, so the k-th mask belongs to
        // the k-th name.
        for (const FitFlagName& f : fitFlagNames()) {
          masks.push_back(static_cast<int>(f.flag));
          meanings += (meanings.empty() ? "" : " ") + std::string(f.name);
        }
        file.check(nc_put_att_int(file.id(), id, "flag_masks", NC_INT, masks.size(), masks.data()));
        file.text(id, "flag_meanings", meanings);
      } else {
        const signed char values[] = {0, 1};
        file.check(nc_put_att_schar(file.id(), id, "flag_values", NC_BYTE, 2, values));
        file.text(id, "flag_meanings", "not_converged converged");
      }
    }
    ids.push_back(id);
  }
  file.text(NC_GLOBAL, "Conventions", "CF-1.8");
  file.text(NC_GLOBAL, "title", "Maps of vprf grid stacks");
  file.text(NC_GLOBAL, "source", "vprf-cube " + std::string(kVersion));
  file.text(NC_GLOBAL, "source_files", joined(maps.sourceFiles));
  file.check(nc_enddef(file.id()));
  file.check(nc_put_var_double(file.id(), c.time, maps.times.data()));
  file.check(nc_put_var_double(file.id(), c.latitude, maps.latitudes.data()));
  file.check(nc_put_var_double(file.id(), c.longitude, maps.longitudes.data()));
  // ids[k] belongs to maps.variables[k], because the definition loop pushed exactly one id per
  // variable in the same order.
  for (std::size_t k = 0; k < maps.variables.size(); ++k) {
    const MapVariable& v = maps.variables[k];
    if (v.kind == MapVariable::Kind::real) {
      putFloats(file, ids[k], v.values);
    } else if (v.kind == MapVariable::Kind::flags) {
      // The map holds doubles, which are converted to int or signed char by truncation toward
      // zero.
      const std::vector<int> whole(v.values.begin(), v.values.end());
      file.check(nc_put_var_int(file.id(), ids[k], whole.data()));
    } else {
      const std::vector<signed char> whole(v.values.begin(), v.values.end());
      file.check(nc_put_var_schar(file.id(), ids[k], whole.data()));
    }
  }
  file.commit();
}

}  // namespace vprf
