#pragma once
// A grid in memory: node axes and layers (one grid, a stack of six or a
// stack's fit diagnostics), the names and units of the layers, and the
// decimal node axes of a grid file's header box. Reading and writing grid
// files is vprf/grid.hpp.
#include <cstddef>
#include <string_view>
#include <vector>

namespace vprf {

inline constexpr std::size_t kStackLayerCount = 6;
// A stack's fit diagnostics (grd/G....fit.dat beside grd/G....dat): the
// misfit (TEC units, modelled minus the layer's TEC), converged (1 or 0)
// and the FitFlag bits of every node.
inline constexpr std::size_t kDiagnosticLayerCount = 3;

// The layers of a stack and of its fit diagnostics: name (as Python and the
// NetCDF maps call them), units (UDUNITS) and what they hold.
struct LayerName {
  std::string_view name, units, longName;
};
inline constexpr LayerName kStackLayers[kStackLayerCount] = {
    {"foF2", "MHz", "F2-layer critical frequency"},
    {"hmF2", "km", "F2-layer peak height"},
    {"Hs", "km", "topside scale height"},
    {"tH", "km", "transition height"},
    {"Hp", "km", "plasmaspheric scale height"},
    {"TEC", "TECU", "vertical TEC of the map"},
};
inline constexpr LayerName kDiagnosticLayers[kDiagnosticLayerCount] = {
    {"misfit", "TECU", "TEC of the profile of the written parameters less the map's TEC"},
    {"converged", "1", "misfit below 0.01 TECU, tH and Hp within the profile"},
    {"flags", "1", "limits and fallbacks the fit and the maps met (FitFlag bits)"},
};

// Nodes along longitude (degrees east, west to east) and latitude (degrees
// north, south to north), 2..101 each. Layer values are stored row by row
// from the south: node (i, j) at i + nlon j.
struct Grid {
  std::vector<double> lon, lat;             // degrees, the node axes
  std::vector<std::vector<double>> layers;  // 1 (a single grid), 3 (fit diagnostics) or 6 (a stack)
  // The header's first and last node of each axis as stored, set by
  // readGridFile (the program's axes above are built from them in single
  // precision, so that lon.back() may differ from lonLast in its last digits).
  double lonFirst = 0.0, lonLast = 0.0, latFirst = 0.0, latLast = 0.0;
};

// `count` nodes from first to last in double precision, as a grid file's
// header names them: each (first (count-1-k) + last k) / (count-1) rounded
// to 15 significant digits, both ends exact, so that a node that is a short
// decimal (-28.0, 0.3) is that decimal (the program's own axes, built in
// single precision, differ in the last digits: -27.99999997). The axes of
// vprf.read_grid and of the NetCDF maps and cubes.
std::vector<double> decimalAxis(double first, double last, std::size_t count);

}  // namespace vprf
