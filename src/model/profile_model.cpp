#include "model/profile_model.hpp"

#include <algorithm>

#include "model/topside_fit.hpp"
#include "textio/format.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

namespace {

constexpr double kDensityFloor = 1e-71;  // electrons per cm^3, listed densities

// 85 km, then runs of equal steps up to 20000 km.
constexpr std::array<double, kHeightGridSize> buildHeightGrid() {
  struct Run {
    int from, to, step;
  };
  constexpr Run runs[] = {{90, 495, 5},     {500, 990, 10},    {1000, 1980, 20},
                          {2000, 4950, 50}, {5000, 9900, 100}, {10000, 20000, 200}};
  std::array<double, kHeightGridSize> grid{};
  std::size_t k = 0;
  grid[k++] = 85.0;
  for (const Run& run : runs) {
    for (int h = run.from; h <= run.to; h += run.step) grid[k++] = h;
  }
  return grid;
}

constexpr std::array<double, kHeightGridSize> kHeightGrid = buildHeightGrid();
static_assert(kHeightGrid[kHeightGridSize - 1] == 20000.0 && kHeightGrid[83] == 500.0);

}  // namespace

double chapmanShape(double h, double hm, double scaleHeight) {
  return chapmanShapeAt(h - hm, 0.5 * scaleHeight);
}

ProfileParameters makeProfileParameters(double foF2, double hmF2, double hs, double tH, double hp) {
  ProfileParameters p{foF2, hmF2, hs, tH, 0.0, hp};
  p.nT = p.nmF2() * chapmanShape(tH, hmF2, hs);
  return p;
}

double profileDensity(double h, const ProfileParameters& p, double bottomsideRatio) {
  const double hb = h < p.hmF2 ? bottomsideRatio * p.hs : p.hs;
  return p.nmF2() * chapmanShape(h, p.hmF2, hb) + p.nT * chapmanShape(h, p.tH, p.hp);
}

double flooredDensity(double h, const ProfileParameters& p, double bottomsideRatio) {
  const double n = profileDensity(h, p, bottomsideRatio);
  return n < kDensityFloor ? kDensityFloor : n;
}

const std::array<double, kHeightGridSize>& heightGrid() { return kHeightGrid; }

void writePeakLimitLine(TextUnit& console, std::int32_t status, std::string_view tag) {
  writeList(console, {status, tag});
}

FitResult fitRecord(SeriesRecord& record, const ModelTables& tables, const FitConfig& config,
                    FitWorkspace& scratch) {
  StationRecord in = record.station;
  in.tec = std::max(in.tec, kRecordTecFloor);
  record.fit = fitTopside(in, tables, config, scratch);
  if (in.tec != record.station.tec) record.fit.flags |= kTecLimited;
  const ProfileParameters p = profileParameters(record.fit);
  for (int k = 1; k <= kRecordDensityCount; ++k) {
    record.densities[static_cast<std::size_t>(k - 1)] = flooredDensity(50.0 + 50.0 * k, p, config.bottomsideRatio);
  }
  return record.fit;
}

std::int32_t profileRecord(SeriesRecord& record, const ModelTables& tables, const FitConfig& config,
                           FitWorkspace& scratch, TextUnit& console) {
  const FitResult fit = fitRecord(record, tables, config, scratch);
  if (peakStatus(fit) != 0) writePeakLimitLine(console, peakStatus(fit), kRecordTag);
  return fit.status;
}

FitResult fitPoint(const DateStamp& stamp, ProfilePoint& point, const ModelTables& tables,
                   const FitConfig& config, FitWorkspace& scratch) {
  StationRecord in;
  in.magneticLatitude = point.magneticLatitude;
  in.latitude = point.latitude;
  in.longitude = point.longitude;
  in.foF2 = point.foF2;
  in.hmF2 = point.hmF2;
  in.tec = point.tec;
  setRecordDate(in, stamp);
  const FitResult fit = fitTopside(in, tables, config, scratch);
  point.magneticLatitude = fit.magneticLatitude;
  point.longitude = fit.longitude;
  point.hs = fit.hs;
  point.tH = fit.tH;
  point.hp = fit.hp;
  return fit;
}

FitResult profilePoint(const DateStamp& stamp, ProfilePoint& point, const ModelTables& tables,
                       const FitConfig& config, FitWorkspace& scratch, TextUnit& console) {
  const FitResult fit = fitPoint(stamp, point, tables, config, scratch);
  if (peakStatus(fit) != 0) writePeakLimitLine(console, peakStatus(fit), kPointTag);
  return fit;
}

}  // namespace vprf
