#pragma once
// Density cubes as CF-1.8 NetCDF (netCDF-4) files: electron_density in m-3
// over (time, height, latitude, longitude) with its coordinates.
#include <string>
#include <vector>

namespace vprf {

struct DensityCube {
  std::vector<double> times;      // seconds since 2000-01-01 00:00 UTC
  std::vector<double> heights;    // km above the WGS84 ellipsoid
  std::vector<double> latitudes, longitudes;  // degrees
  // Electrons per m^3, [((t * heights + h) * latitudes + j) * longitudes + i], NaN = no value.
  std::vector<double> density;
  std::vector<std::string> sourceFiles;
  double bottomsideRatio = 2.5;
};

// Writes the cube to `name` through a temporary file in the same folder,
// renamed when complete; a failure throws OutputError "Output error on file
// 'NAME': what" and leaves nothing.
void writeCubeFile(const std::string& name, const DensityCube& cube);

}  // namespace vprf
