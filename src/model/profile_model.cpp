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

namespace {

// The fit's record from the values of a record or a point: values 1-5, the
// TEC from the given value, the date and time from stamp 1-5.
template <class Stamp, class Values>
StationRecord stationRecord(const Stamp& stamp, const Values& values, int tecValue) {
  StationRecord in;
  in.magneticLatitude = values(1);
  in.latitude = values(2);
  in.longitude = values(3);
  in.foF2 = values(4);
  in.hmF2 = values(5);
  in.tec = values(static_cast<std::size_t>(tecValue));
  in.year = stamp(1);
  in.month = stamp(2);
  in.day = stamp(3);
  in.hour = stamp(4);
  in.minute = stamp(5);
  return in;
}

// Magnetic latitude and longitude used, Hs, tH and Hp into values 1, 3, 6-8.
template <class Values>
void storeShape(Values& values, const FitResult& fit) {
  values(1) = fit.magneticLatitude;
  values(3) = fit.longitude;
  values(6) = fit.hs;
  values(7) = fit.tH;
  values(8) = fit.hp;
}

}  // namespace

void prepareRecord(RecordStamp& stamp, RecordValues& v) {
  stamp(6) = 0;
  stamp(7) = 0;
  stamp(8) = 0;
  v(10) = v(6);
  v(11) = v(8);
  v(1) = kFromLatitudeMap;
  v(6) = std::max(v(7), kRecordTecFloor);
}

FitResult fitRecord(const RecordStamp& stamp, RecordValues& values, const ModelTables& tables,
                     const RunConfig& config, FitWorkspace& scratch) {
  const FitResult fit = fitTopside(stationRecord(stamp, values, 6), tables, config, scratch);
  storeShape(values, fit);
  values(9) = fit.tec;
  values(12) = fit.misfit;
  values(13) = fit.ut;
  const ProfileParameters p = profileParameters(fit);
  for (int k = 1; k <= 17; ++k) {
    values(13 + static_cast<std::size_t>(k)) = flooredDensity(50.0 + 50.0 * k, p, config.fit.bottomsideRatio);
  }
  return fit;
}

std::int32_t profileRecord(const RecordStamp& stamp, RecordValues& values, const ModelTables& tables,
                           const RunConfig& config, FitWorkspace& scratch, TextUnit& console) {
  const FitResult fit = fitRecord(stamp, values, tables, config, scratch);
  if (peakStatus(fit) != 0) writePeakLimitLine(console, peakStatus(fit), kRecordTag);
  return fit.status;
}

FitResult fitPoint(const PointStamp& stamp, PointValues& values, const ModelTables& tables,
                    const RunConfig& config, FitWorkspace& scratch) {
  const FitResult fit = fitTopside(stationRecord(stamp, values, 9), tables, config, scratch);
  storeShape(values, fit);
  return fit;
}

std::int32_t profilePoint(const PointStamp& stamp, PointValues& values, const ModelTables& tables,
                          const RunConfig& config, FitWorkspace& scratch, TextUnit& console) {
  const FitResult fit = fitPoint(stamp, values, tables, config, scratch);
  if (peakStatus(fit) != 0) writePeakLimitLine(console, peakStatus(fit), kPointTag);
  return fit.status;
}

}  // namespace vprf
