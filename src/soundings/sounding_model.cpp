/*
 * Computes the model electron density at a sounding from one of two parameter sources.
 * pointFromMap blends the six parameters bilinearly inside the fine-grid cell found by
 * findMapCell, while pointFromStations copies them from the record picked by chooseStationRecord.
 * Either way, profileSoundingPoint then refits the caller's ProfilePoint in place and copies the
 * result into SoundingParameters. soundingDensity evaluates one height, and listProfile evaluates
 * every height of heightGrid(). Because the point is shared and mutated, each fit starts from what
 * the previous one left in it.
 */
#include "soundings/sounding_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "textio/fatal_error.hpp"

namespace vprf {

namespace {

// Records whose squared distance lies this close to the nearest one count as
// the same station.
constexpr double kSameStation = 1e-22;

// Index of the first node in 2..n lying beyond v, minus 1; n - 1 when none does.
std::int32_t cellIndex(double v, const std::array<double, kMaxNodes>& axis, std::int32_t n) {
  // Nodes are 1-based through axis[i-1]. With nodes 0, 10, 20 (n 3), v 15 gives 2 (the cell
  // 10..20), v -5 gives 1 and v 25 gives 2, so points outside the grid fall in the edge cells.
  for (std::int32_t i = 2; i <= n; ++i) {
    if (axis[static_cast<std::size_t>(i - 1)] > v) return i - 1;
  }
  return n - 1;
}

double squaredDistance(const BatchRow& row, double x, double y) {
  const double dx = row.longitude - x;
  const double dy = row.latitude - y;
  return dx * dx + dy * dy;
}

// The point's foF2, hmF2, Hs, tH, Hp and TEC from the fine maps at (x, y).
void pointFromMap(double x, double y, const MapGeometry& geometry, const MapLayers& layers,
                  const RunConfig& config, ProfilePoint& point) {
  const MapCell c = findMapCell(x, y, geometry, config.fineNx, config.fineNy);
  const auto interpolate = [&c, &layers](int k) {
    const GridArray& l = layers.layer(k);
    // Bilinear blend of the four corners of cell (b, d). Layers 1 to 6 hold foF2, hmF2, Hs, tH, Hp
    // and TEC, and fractions outside 0..1 extrapolate.
    return (1.0 - c.fy) * ((1.0 - c.fx) * l(c.b, c.d) + c.fx * l(c.b + 1, c.d)) +
           c.fy * ((1.0 - c.fx) * l(c.b, c.d + 1) + c.fx * l(c.b + 1, c.d + 1));
  };
  point.foF2 = interpolate(1);
  point.hmF2 = interpolate(2);
  point.hs = interpolate(3);
  point.tH = interpolate(4);
  point.hp = interpolate(5);
  point.tec = interpolate(6) * config.soundingScale;
}

// The point's foF2, hmF2, Hs, tH, Hp and TEC from the station record chosen
// for (x, y, t).
void pointFromStations(double x, double y, double t, const BatchTable& table,
                       const RunConfig& config, ProfilePoint& point) {
  const BatchRow& row = table.row(chooseStationRecord(x, y, t, table));
  // Copies the row's profile-shape fields into the point's ProfileShape part. TEC is set
  // separately because it is scaled.
  static_cast<ProfileShape&>(point) = row;
  point.tec = row.tec * config.soundingScale;
}

// The point profiler at a sounding, its out-of-range line to the fitter's
// console; the parameters are the point's foF2 to TEC as the profiler leaves
// them. Returns whether the fit converged.
bool profileSoundingPoint(ProfilePoint& point, const DateStamp& stamp, const PointFitter& fitter,
                          SoundingParameters& parameters) {
  const FitResult fit =
      profilePoint(stamp, point, fitter.tables, fitter.config.fit, fitter.scratch, fitter.console);
  // The ProfileShape part takes the point's fields as the fit left them, and tec takes the point's
  // TEC.
  parameters = {point, point.tec};
  return fit.converged;
}

void listProfile(const SoundingParameters& parameters, SoundingProfile& profile) {
  const auto& heights = heightGrid();
  for (std::size_t i = 0; i < heights.size(); ++i) {
    profile.heights[i] = heights[i];
    profile.densities[i] = soundingDensity(heights[i], parameters);
  }
  // The loop fills heights.size() entries, while the count is taken from kHeightGridSize.
  profile.count = kHeightGridSize;
}

}  // namespace

double soundingDensity(double h, const SoundingParameters& parameters) {
  const ProfileParameters p = makeProfileParameters(parameters);
  // The parameters are rebuilt on every call, so listProfile repeats that work once per height.
  return p.nmF2() * chapmanShape(h, p.hmF2, p.hs) + p.nT * chapmanShape(h, p.tH, p.hp);
}

MapCell findMapCell(double x, double y, const MapGeometry& geometry, std::int32_t nx,
                    std::int32_t ny) {
  // The check comes before any indexing, because cellIndex and node read axis[i-1] for i up to n,
  // which must stay inside the kMaxNodes-long arrays.
  if (nx < 2 || nx > kMaxNodes || ny < 2 || ny > kMaxNodes) {
    throw FatalError("Fine grid node counts " + std::to_string(nx) + " x " + std::to_string(ny) +
                     " outside 2..101: no maps for the soundings");
  }
  MapCell c;
  c.b = cellIndex(x, geometry.xFine, nx);
  c.d = cellIndex(y, geometry.yFine, ny);
  const auto node = [](const std::array<double, kMaxNodes>& axis, std::int32_t i) {
    return axis[static_cast<std::size_t>(i - 1)];
  };
  // With nodes 10 and 20, x 15 gives fx 0.5, while x 25 in the same edge cell gives 1.5, an
  // extrapolation.
  c.fx = (x - node(geometry.xFine, c.b)) / (node(geometry.xFine, c.b + 1) - node(geometry.xFine, c.b));
  c.fy = (y - node(geometry.yFine, c.d)) / (node(geometry.yFine, c.d + 1) - node(geometry.yFine, c.d));
  return c;
}

std::int32_t chooseStationRecord(double x, double y, double t, const BatchTable& table) {
  // Rows are 1-based, and a count above the table's capacity is capped there.
  const std::int32_t n = std::min(table.count, BatchTable::capacity);
  if (n < 1) throw FatalError("No station table for the soundings");

  std::int32_t choice = 0;
  double nearest = std::numeric_limits<double>::infinity();
  for (std::int32_t r = 1; r <= n; ++r) {
    const double d = squaredDistance(table.row(r), x, y);
    // Using <= lets the last of equally near records win. A NaN distance compares false and is
    // never chosen.
    if (d <= nearest) {
      nearest = d;
      choice = r;
    }
  }
  // Distances that are all NaN choose nothing; the first record stands in.
  if (choice == 0) {
    choice = 1;
    nearest = squaredDistance(table.row(1), x, y);
  }

  // The second scan includes the chosen record itself and uses a strict <, so only a strictly
  // closer hour replaces the choice. For rows 2 and 5 at one spot with UT hours 10 and 12, the
  // first scan picks 5; t 11.5 keeps 5, and t 10.2 switches to 2 (0.2 < 1.8).
  double closestHour = std::abs(table.row(choice).utHour - t);
  for (std::int32_t r = 1; r <= n; ++r) {
    const double hourDifference = std::abs(table.row(r).utHour - t);
    if (std::abs(squaredDistance(table.row(r), x, y) - nearest) <= kSameStation &&
        hourDifference < closestHour) {
      closestHour = hourDifference;
      choice = r;
    }
  }
  return choice;
}

double soundingFromMap(double x, double y, double height, const MapGeometry& geometry,
                       const MapLayers& layers, ProfilePoint& point, const DateStamp& stamp,
                       const PointFitter& fitter, SoundingParameters& parameters,
                       bool& converged) {
  pointFromMap(x, y, geometry, layers, fitter.config, point);
  converged = profileSoundingPoint(point, stamp, fitter, parameters);
  return soundingDensity(height, parameters);
}

void soundingProfileFromMap(double x, double y, const MapGeometry& geometry,
                            const MapLayers& layers, ProfilePoint& point, const DateStamp& stamp,
                            const PointFitter& fitter, SoundingParameters& parameters,
                            SoundingProfile& profile) {
  pointFromMap(x, y, geometry, layers, fitter.config, point);
  // The convergence flag is dropped here, and only the density variant reports it.
  profileSoundingPoint(point, stamp, fitter, parameters);
  listProfile(parameters, profile);
}

double soundingFromStations(double x, double y, double height, double t, const BatchTable& table,
                            ProfilePoint& point, const DateStamp& stamp, const PointFitter& fitter,
                            SoundingParameters& parameters, bool& converged) {
  pointFromStations(x, y, t, table, fitter.config, point);
  converged = profileSoundingPoint(point, stamp, fitter, parameters);
  return soundingDensity(height, parameters);
}

void soundingProfileFromStations(double x, double y, double t, const BatchTable& table,
                                 ProfilePoint& point, const DateStamp& stamp,
                                 const PointFitter& fitter, SoundingParameters& parameters,
                                 SoundingProfile& profile) {
  pointFromStations(x, y, t, table, fitter.config, point);
  profileSoundingPoint(point, stamp, fitter, parameters);
  listProfile(parameters, profile);
}

}  // namespace vprf
