// The bundled synthetic model set, fitted by the program's own topside fit
// over a sweep of realistic records, gives profiles of the magnitudes
// observed in the ionosphere and plasmasphere: the density at 20000 km, the
// share of the content above 1000 km (larger at night than by day), the
// transition height and the topside scale height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/profile_model.hpp"
#include "model/topside_fit.hpp"
#include "modeldata/model_loaders.hpp"
#include "support/scratch_dir.hpp"

namespace vprf {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::string demoFile(const char* name) {
  return testing::ScratchDir::slot(std::string(VPRF_SOURCE_DIR) + "/demo/" + name);
}

ModelTables loadBundledSet() {
  std::ostringstream console;
  UnitTable units(console);
  ModelTables tables;
  std::int32_t status = 0;
  loadIndexTable(units, 13, demoFile("VPRF.SFK"), tables.indexTable, tables.indexRecordCount,
                 status);
  loadTensorModel(units, 13, demoFile("VPRF.CF4"), tables.scaleHeightModel, status);
  loadTensorModel(units, 13, demoFile("VPRF.CF5"), tables.transitionModel, status);
  status = 0;  // the grid holds magnetic latitude: no dip conversion
  loadLatitudeMap(units, 13, demoFile("VPRF.LAT"), tables.latitudeMap, status);
  loadTermModel(units, 13, demoFile("VPRF.CF6"), tables.plasmaModel, status);
  units.flushAll();
  EXPECT_EQ(console.str(), "");
  return tables;
}

// Raw 32-bit output of a fixed-seed engine, the same on every platform.
class Draw {
 public:
  double operator()(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(engine_()) / 4294967296.0);
  }

 private:
  std::mt19937 engine_{20170315u};
};

// One record of the sweep: its inputs and the figures of its fitted profile.
struct SweepRecord {
  double season, localTime, magneticLatitude, daily, threeHourly;
  double foF2, hmF2, tec;
  double hs, tH, hp, misfit;  // of the fit
  std::uint64_t trials;       // the fit's trials
  double density20000, shareAbove1000;
};

// Where a sweep's measured TEC comes from: the content of the starting
// profile changed by up to 4 %, as a measured TEC scatters about a model;
// or NmF2 times a slab thickness, a TEC that knows nothing of the model set:
// 200-300 km in the afternoon sun, 350-450 km in the dark, as observed at
// middle latitudes (thin by day, thick at night), with a spread of 100 km.
enum class TecSource { startProfile, slabThickness };

// Night 22-04 LT, day 10-16 LT.
bool isNight(double lt) { return lt >= 22.0 || lt < 4.0; }
bool isDay(double lt) { return lt >= 10.0 && lt < 16.0; }

// Records spread over the year, the day, magnetic latitude +-70 degrees,
// daily index 65-200 and three-hourly index 0-6. foF2 rises from about 2-4
// MHz at night to 6-9 MHz after noon at low activity (by sqrt((F + 30)/95)
// with the daily index F); hmF2 is highest around midnight and rises with
// activity. The records depend only on the count and the TEC source, so
// sweeps that differ only in the solver fit the same records.
std::vector<SweepRecord> sweep(const ModelTables& bundled, int count, TecSource source,
                               Solver solver) {
  ModelTables tables = bundled;
  FitConfig config;
  config.solver = solver;
  FitConfig startOnly;
  startOnly.searchRounds = 0;
  FitWorkspace scratch;
  Draw draw;
  const int monthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
  std::vector<SweepRecord> records;
  for (int k = 0; k < count; ++k) {
    StationRecord in;
    in.year = 2018;
    const int dayOfYear = static_cast<int>(draw(0, 365));
    in.month = 1;
    while (dayOfYear >= monthStart[in.month]) ++in.month;
    in.day = dayOfYear - monthStart[in.month - 1] + 1;
    in.hour = static_cast<int>(draw(0, 24));
    in.minute = static_cast<int>(draw(0, 60));
    const double lt = draw(0, 24);
    double longitude = 15.0 * (lt - (in.hour + in.minute / 60.0));
    if (longitude < -180.0) longitude += 360.0;
    in.longitude = longitude;
    in.magneticLatitude = draw(-70, 70);
    in.latitude = in.magneticLatitude;
    const double daily = draw(65, 200);
    const double threeHourly = draw(0, 6);
    std::array<std::int32_t, 9> planes;
    planes.fill(static_cast<std::int32_t>(std::lround(10.0 * threeHourly)));
    planes[8] = static_cast<std::int32_t>(std::lround(10.0 * daily));
    tables.indexTable.store(in.year, in.month, in.day, planes);

    const double daylight = std::max(0.0, std::cos((lt - 13.5) * kPi / 12.0));
    const double activity = std::sqrt((daily + 30.0) / 95.0);
    in.foF2 = (draw(2.0, 4.0) + draw(4.0, 5.0) * std::pow(daylight, 0.8)) * activity;
    in.hmF2 = 290.0 + 30.0 * std::cos((lt - 1.0) * kPi / 12.0) + 0.3 * (daily - 65.0) +
              draw(-25, 25);
    if (source == TecSource::startProfile) {
      in.tec = 0.0;
      in.tec = fitTopside(in, tables, startOnly, scratch).misfit * draw(0.96, 1.04);
    } else {
      // NmF2 (cm^-3) x slab (km) x 1e9 in electrons per m^2, then TEC units.
      const double nmF2 = 12400.0 * (in.foF2 * in.foF2);
      const double slab = 350.0 - 150.0 * daylight + draw(0.0, 100.0);
      in.tec = nmF2 * slab * 1e9 * config.tecUnitFactor;
    }

    SweepRecord r{};
    r.season = (dayOfYear + 0.5) / 365.0 * 12.0;
    r.localTime = lt;
    r.magneticLatitude = in.magneticLatitude;
    r.daily = daily;
    r.threeHourly = threeHourly;
    r.foF2 = in.foF2;
    r.hmF2 = in.hmF2;
    r.tec = in.tec;
    trialCounts(scratch) = {};
    const FitResult fit = fitTopside(in, tables, config, scratch);
    r.trials = trialCounts(scratch).trials;
    r.hs = fit.hs;
    r.tH = fit.tH;
    r.hp = fit.hp;
    r.misfit = fit.misfit;
    const ProfileParameters p = profileParameters(fit);
    r.density20000 = profileDensity(20000.0, p, config.bottomsideRatio);
    const auto& h = heightGrid();
    double all = 0.0, above = 0.0;
    for (int i = 0; i + 1 < kHeightGridSize; ++i) {
      const double part = 0.5 * (h[i + 1] - h[i]) *
                          (profileDensity(h[i], p, config.bottomsideRatio) +
                           profileDensity(h[i + 1], p, config.bottomsideRatio));
      all += part;
      if (h[i] >= 1000.0) above += part;
    }
    r.shareAbove1000 = above / all;
    records.push_back(r);
  }
  return records;
}

// A figure of the fitted profiles and the range every record must meet.
struct Figure {
  const char* name;
  double SweepRecord::*value;
  double low, high;
};

// Smallest and largest value of a figure, and its means at night and by day.
struct Summary {
  double low = INFINITY, high = -INFINITY, night = 0.0, day = 0.0;
};

Summary summarise(const std::vector<SweepRecord>& records, double SweepRecord::*value) {
  Summary s;
  int nights = 0, days = 0;
  for (const SweepRecord& r : records) {
    const double v = r.*value;
    s.low = std::min(s.low, v);
    s.high = std::max(s.high, v);
    if (isNight(r.localTime)) s.night += v, ++nights;
    if (isDay(r.localTime)) s.day += v, ++days;
  }
  s.night /= nights;
  s.day /= days;
  return s;
}

#ifdef __OPTIMIZE__
constexpr int kSweepCount = 2000;
#else
// Unoptimised (sanitizer) builds fit a tenth as many records.
constexpr int kSweepCount = 200;
#endif

// The figures' ranges checked on the records, Hs up to hsHigh (km): the
// table of the figures and the faults found, empty when none.
struct Check {
  std::string table, faults;
};
Check checkFigures(const std::vector<SweepRecord>& records, double hsHigh) {
  const Figure figures[] = {
      {"density at 20000 km (cm-3)", &SweepRecord::density20000, 0.5, 3000.0},
      {"share above 1000 km", &SweepRecord::shareAbove1000, 0.05, 0.70},
      {"tH (km)", &SweepRecord::tH, 450.0, 2000.0},
      {"Hs (km)", &SweepRecord::hs, 30.0, hsHigh},
      {"Hp (km)", &SweepRecord::hp, 0.0, INFINITY},
      {"TEC (TEC units)", &SweepRecord::tec, 0.0, INFINITY},
  };
  Check check;
  check.table = "figure                        min          max          night mean   day mean\n";
  char line[240];
  for (const Figure& f : figures) {
    const Summary s = summarise(records, f.value);
    std::snprintf(line, sizeof line, "%-28s %12.4g %12.4g %12.4g %12.4g\n", f.name, s.low, s.high,
                  s.night, s.day);
    check.table += line;
    const auto outside = [&](const SweepRecord& r) {
      return !(r.*f.value >= f.low && r.*f.value <= f.high);
    };
    const auto first = std::find_if(records.begin(), records.end(), outside);
    if (first != records.end()) {
      std::snprintf(line, sizeof line,
                    "%s outside %g..%g in %d of %d records; the first: season %.2f, LT %.2f, "
                    "mlat %.1f, daily %.1f, 3-hourly %.1f, foF2 %.3f, hmF2 %.1f, TEC %.2f -> %g\n",
                    f.name, f.low, f.high,
                    static_cast<int>(std::count_if(records.begin(), records.end(), outside)),
                    static_cast<int>(records.size()), first->season, first->localTime,
                    first->magneticLatitude, first->daily, first->threeHourly, first->foF2,
                    first->hmF2, first->tec, (*first).*f.value);
      check.faults += line;
    }
  }
  const Summary share = summarise(records, &SweepRecord::shareAbove1000);
  if (!(share.night > share.day)) {
    check.faults += "the share above 1000 km is not larger at night than by day on average\n";
  }
  return check;
}

// The records whose fit converged (|misfit| below 0.01 TEC units).
std::vector<SweepRecord> convergedOnly(const std::vector<SweepRecord>& records) {
  std::vector<SweepRecord> converged;
  std::copy_if(records.begin(), records.end(), std::back_inserter(converged),
               [](const SweepRecord& r) { return r.misfit < kConverged; });
  return converged;
}

std::string convergenceLine(const char* solver, const std::vector<SweepRecord>& records) {
  std::uint64_t trials = 0, most = 0;
  std::size_t farOff = 0;
  for (const SweepRecord& r : records) {
    trials += r.trials;
    most = std::max(most, r.trials);
    if (!(r.misfit <= 1.0)) ++farOff;
  }
  char line[200];
  std::snprintf(line, sizeof line,
                "%-6s: %zu of %zu fits converged below 0.01 TEC units, %zu above 1; trials %.1f "
                "per fit, at most %llu\n",
                solver, convergedOnly(records).size(), records.size(), farOff,
                static_cast<double>(trials) / static_cast<double>(records.size()),
                static_cast<unsigned long long>(most));
  return line;
}

TEST(BundledSetPhysics, SweepOfRealisticRecordsGivesObservedMagnitudes) {
  const ModelTables tables = loadBundledSet();
  const std::vector<SweepRecord> records =
      sweep(tables, kSweepCount, TecSource::startProfile, Solver::search);
  const Check check = checkFigures(records, 120.0);
  const std::string table = check.table + convergenceLine("search", records);
  if (check.faults.empty()) {
    std::printf("%s", table.c_str());
  } else {
    ADD_FAILURE() << check.faults << table;
  }
}

// With a TEC from slab thicknesses the search often ends far from it; the
// root solver reaches it for (nearly) every record, and the profiles it
// reaches keep the observed magnitudes. Hs then follows the slab rather than
// the model set: up to 150 km, as observed in the dark winter at high
// latitudes, where the thickest slabs of the sweep land.
TEST(BundledSetPhysics, RootSolverReachesIndependentTec) {
  const ModelTables tables = loadBundledSet();
  const std::vector<SweepRecord> searched =
      sweep(tables, kSweepCount, TecSource::slabThickness, Solver::search);
  const std::vector<SweepRecord> solved =
      sweep(tables, kSweepCount, TecSource::slabThickness, Solver::root);
  const std::vector<SweepRecord> converged = convergedOnly(solved);
  const Check check = checkFigures(converged, 150.0);
  const std::string table = "converged root-solver fits:\n" + check.table +
                            convergenceLine("search", searched) + convergenceLine("root", solved);
  EXPECT_GE(100 * converged.size(), 99 * solved.size()) << table;
  if (check.faults.empty()) {
    std::printf("%s", table.c_str());
  } else {
    ADD_FAILURE() << check.faults << table;
  }
}

}  // namespace
}  // namespace vprf
