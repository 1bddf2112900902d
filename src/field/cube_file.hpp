#pragma once
// Density cubes and maps as CF-1.8 NetCDF (netCDF-4) files: electron_density
// in m-3 over (time, height, latitude, longitude) with the vertical TEC over
// (time, latitude, longitude), or the maps of grid stacks over (time,
// latitude, longitude). Coordinates are doubles; the values are single
// precision, deflated and chunked by time (one chunk per time).
#include <cstdint>
#include <string>
#include <vector>

#include <vprf/fit.hpp>

namespace vprf {

struct DensityCube {
  std::vector<double> times;      // seconds since 2000-01-01 00:00 UTC
  std::vector<double> heights;    // km above the WGS84 ellipsoid
  std::vector<double> latitudes, longitudes;  // degrees
  // Electrons per m^3, [((t * heights + h) * latitudes + j) * longitudes + i], NaN = no value.
  std::vector<double> density;
  // TEC units from 85 to 20000 km, [(t * latitudes + j) * longitudes + i], NaN = no value.
  std::vector<double> verticalTec;
  std::vector<std::string> sourceFiles;
  double bottomsideRatio = kDefaultBottomsideRatio;
};

// Writes the cube to `name` through a temporary file in the same folder,
// renamed when complete; a failure throws OutputError "Output error on file
// 'NAME': what" and leaves nothing.
void writeCubeFile(const std::string& name, const DensityCube& cube);

// One map variable: a layer of every stack, [(t * latitudes + j) * longitudes + i].
struct MapVariable {
  enum class Kind {
    real,       // single precision, NaN = no value
    converged,  // a byte, 1 or 0
    flags,      // 32-bit integer of FitFlag bits, with the CF flag_masks and flag_meanings
  };
  std::string name, units, longName;
  Kind kind = Kind::real;
  std::vector<double> values;
};

// The maps of grid stacks: one time per stack, the axes of the stacks.
struct StackMaps {
  std::vector<double> times;                  // seconds since 2000-01-01 00:00 UTC
  std::vector<double> latitudes, longitudes;  // degrees, as the stacks' readGridFile gives them
  std::vector<MapVariable> variables;
  std::vector<std::string> sourceFiles;
};

// Writes the maps to `name` as writeCubeFile writes a cube.
void writeMapsFile(const std::string& name, const StackMaps& maps);

}  // namespace vprf
