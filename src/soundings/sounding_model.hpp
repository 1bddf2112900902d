#pragma once
// The model at a sounding: profile parameters taken from the fine maps or
// from the nearest station, refitted by the point profiler, and the model
// electron density at the observation height or over the whole height grid.
#include <array>
#include <cstdint>

#include "common/run_config.hpp"
#include "batch/batch_tables.hpp"
#include "batch/record_point_profilers.hpp"
#include "model/profile_model.hpp"
#include "modeldata/model_tables.hpp"

namespace vprf {

class TextUnit;

// Profile parameters at a sounding after the point fit: the point's
// profile shape and TEC.
struct SoundingParameters : ProfileShape {
  double tec = 0.0;  // TEC units, already multiplied by soundingScale
};

// The model profile listed under a sounding: heights (km) and densities
// (electrons per cm^3), entries 0..count-1.
struct SoundingProfile {
  static constexpr std::int32_t capacity = 1002;
  std::array<double, capacity> heights{};
  std::array<double, capacity> densities{};
  std::int32_t count = 0;
};

// The point profiler and everything it reads besides the point itself.
// Its out-of-range line goes to the console.
struct PointFitter {
  const ModelTables& tables;
  const RunConfig& config;  // fit settings, fineNx/fineNy and soundingScale
  FitWorkspace& scratch;
  TextUnit& console;
};

// Model density (electrons per cm^3) at height h (km) from the returned
// parameters: NmF2 = 12400 foF2^2, NT = NmF2 chapmanShape(tH, hmF2, Hs),
// N(h) = NmF2 chapmanShape(h, hmF2, Hs) + NT chapmanShape(h, tH, Hp).
// The topside Hs also shapes the layer below the peak, and no floor applies.
double soundingDensity(double h, const SoundingParameters& parameters);

// The fine-grid cell used for a point: column b, row d (1-based, the cell
// spans nodes b..b+1 and d..d+1) and the fractions inside it, not limited,
// so a point outside the grid is extrapolated from the edge cell.
struct MapCell {
  std::int32_t b = 1, d = 1;
  double fx = 0.0, fy = 0.0;
};

// b is the first i in 2..nx with xFine(i) > x, minus 1, or nx - 1 when there
// is none; d likewise along yFine. Throws FatalError when nx or ny lies
// outside 2..101, because then the maps hold no usable cell.
MapCell findMapCell(double x, double y, const MapGeometry& geometry, std::int32_t nx,
                    std::int32_t ny);

// The record of the table chosen for a sounding at longitude x, latitude y
// (degrees) and UT hour t: the nearest station by squared degree distance
// (the last of equally near records wins), then, among the records within
// 1e-22 of that distance, the one with the strictly smallest |UT hour - t|
// (no wrap at midnight, the date is not compared). Throws FatalError for an
// empty table.
std::int32_t chooseStationRecord(double x, double y, double t, const BatchTable& table);

// The four model operations. The caller has set the point's magnetic
// latitude (kFromLatitudeMap), latitude and longitude and the stamp; each
// operation sets the point's foF2, hmF2, Hs, tH, Hp and TEC from its source
// (TEC times soundingScale), runs the point profiler (its out-of-range line
// to the fitter's console) and returns the point's foF2 to TEC afterwards
// in parameters. The profile variants repeat the parameter step and the fit
// of their partner and list the density on the 344 heights of heightGrid().
// The point is passed on from one operation to the next on purpose: a
// repeated fit starts from the magnetic latitude and longitude the fit
// before it left in the point, not from the caller's.

// Returns the model density at the observation height; `converged` tells
// whether the fit converged (the profile variants repeat the same fit).
double soundingFromMap(double x, double y, double height, const MapGeometry& geometry,
                       const MapLayers& layers, ProfilePoint& point, const DateStamp& stamp,
                       const PointFitter& fitter, SoundingParameters& parameters,
                       bool& converged);
void soundingProfileFromMap(double x, double y, const MapGeometry& geometry,
                            const MapLayers& layers, ProfilePoint& point, const DateStamp& stamp,
                            const PointFitter& fitter, SoundingParameters& parameters,
                            SoundingProfile& profile);

// Returns the model density at the observation height; t is the UT hour.
double soundingFromStations(double x, double y, double height, double t, const BatchTable& table,
                            ProfilePoint& point, const DateStamp& stamp, const PointFitter& fitter,
                            SoundingParameters& parameters, bool& converged);
void soundingProfileFromStations(double x, double y, double t, const BatchTable& table,
                                 ProfilePoint& point, const DateStamp& stamp,
                                 const PointFitter& fitter, SoundingParameters& parameters,
                                 SoundingProfile& profile);

}  // namespace vprf
