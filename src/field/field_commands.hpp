#pragma once
// The commands over the field: vprf-stec (slant TEC of receivers and SP3
// satellites as CSV) and vprf-cube (the density on a cube as CF-1.8
// NetCDF): their options and their work. Their command lines and help are
// the programs' own (app/stec_command, app/cube_command).
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <vprf/fit.hpp>
#include <vprf/grid_data.hpp>
#include <vprf/tec.hpp>

#include "field/ray_path.hpp"

namespace vprf {

struct StecOptions {
  std::vector<std::string> grids, sp3Files;
  std::vector<GeodeticPoint> receivers;
  std::optional<double> from, to;  // seconds since 2000; default: the stacks' epochs
  int everyMinutes = 15;
  double minElevation = 10.0;      // degrees
  double top = kFieldTopHeight;    // km, where a line of sight ends when its satellite is higher
  double bottomsideRatio = kDefaultBottomsideRatio;  // of the run that made the stacks
  // Sidereal days added to each time where the orbits are read (0: the same time).
  double orbitOffsetDays = 0.0;
  // Three more columns: the slant TEC of the part of each line of sight inside the box.
  bool inBox = false;
  std::string out;                 // "" : standard output
};

struct CubeOptions {
  std::vector<std::string> grids;
  std::vector<double> heights;     // km, increasing
  std::string out;
  std::optional<std::pair<int, int>> nodes;  // longitudes x latitudes over the first stack's box
  double bottomsideRatio = kDefaultBottomsideRatio;  // of the run that made the stacks
  // The stacks' maps instead of the density cube (no heights, no nodes).
  bool maps = false;
};

// The slant-TEC table as CSV text: a header line, then per time, receiver
// and satellite above the minimum elevation one line (see vprf-stec --help).
std::string stecTable(const StecOptions& options);
// Runs vprf-stec: the table to the file (written whole: a temporary file
// renamed) or to `console`.
void runStec(const StecOptions& options, std::ostream& console);
// Runs vprf-cube: the NetCDF file (the cube, or with options.maps the maps)
// through a temporary file renamed; the summary line to `console`. Stacks
// of different boxes or node counts are refused.
void runCube(const CubeOptions& options, std::ostream& console);

}  // namespace vprf
