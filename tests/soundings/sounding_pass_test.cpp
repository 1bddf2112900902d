// The sounding pass end to end: a sounding file in a temporary directory,
// constant models and a search switched off (searchRounds 0), so the fitted
// parameters are known in closed form: Hs = 2.5 x 40 = 100 km,
// tH = max(2 hmF2, Hs / 0.2) = 600 km for hmF2 300, Hp = 3 Hs = 300 km.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/unit_numbers.hpp"
#include "soundings/sounding_model.hpp"
#include "soundings/sounding_pass.hpp"
#include "support/constant_models.hpp"
#include "support/scratch_dir.hpp"
#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

namespace vprf {
namespace {

// Layouts that keep every digit, for checks of computed values.
constexpr const char* kExactLayoutA = "(7(1x,I5),16(1x,1P E24.16))";
constexpr const char* kExactLayoutB = "(6(1x,I5),25(1x,1P E24.16))";

// The model density for foF2 5 MHz and the fitted shape above, written out
// from the layer formula with Hs on both sides of the peak.
double expectedDensity(double h, double foF2 = 5.0) {
  const double nmF2 = 12400.0 * (foF2 * foF2);
  const double nT = nmF2 * chapmanShape(600.0, 300.0, 100.0);
  return nmF2 * chapmanShape(h, 300.0, 100.0) + nT * chapmanShape(h, 600.0, 300.0);
}

std::vector<double> numbers(const std::string& line) {
  std::istringstream in(line);
  std::vector<double> result;
  for (double v; in >> v;) result.push_back(v);
  return result;
}

class SoundingPass : public ::testing::Test {
 protected:
  void SetUp() override {
    soundingPath_ = dir.name("D201703151200.dat");
    slots.set(soundingFileName, soundingPath_);
    units.open(kJobOutputUnit, dir.name("out.dat"));

    config.fit.searchRounds = 0;
    config.fit.transitionHeightRatio = 2.0;
    config.soundingScale = 1.5;
    config.soundingLayoutSwitch = -1.0;
    config.mapSwitch = 0.0;
    config.fineNx = 3;
    config.fineNy = 3;
    for (int k = 0; k < 3; ++k) {
      geometry.xFine[static_cast<std::size_t>(k)] = 10.0 * k;        // 0, 10, 20
      geometry.yFine[static_cast<std::size_t>(k)] = 40.0 + 5.0 * k;  // 40, 45, 50
    }
    const double nodes[kLayerCount] = {5.0, 300.0, 0.0, 0.0, 0.0, 20.0};
    for (int k = 1; k <= kLayerCount; ++k)
      for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) layers.layer(k)(i, j) = nodes[k - 1];
  }
  void TearDown() override {
    units.close(kJobOutputUnit);
    units.close(kSoundingUnit);
  }

  void writeSoundings(const std::string& text) { std::ofstream(soundingPath_) << text; }

  void addStation(double latitude, double longitude, double foF2, double hour) {
    BatchRow& row = table.row(++table.count);
    row = BatchRow{};
    row.magneticLatitude = -100.0;
    row.latitude = latitude;
    row.longitude = longitude;
    row.foF2 = foF2;
    row.hmF2 = 300.0;
    row.tec = 20.0;
    row.utHour = hour;
  }

  std::int32_t run(std::int32_t hundredsDigit = 0) {
    return runSoundingPass(units, slots, config, hundredsDigit, table, geometry, layers, *tables,
                           scratches, pointStamp, fits);
  }

  // The job output after the pass, line by line.
  std::vector<std::string> outputLines() {
    units.close(kJobOutputUnit);
    return testing::splitLines(dir.read("out.dat"));
  }

  void useExactLayouts() {
    slots.set(soundingFormatA, kExactLayoutA);
    slots.set(soundingFormatB, kExactLayoutB);
  }

  testing::ScratchDir dir;
  std::string soundingPath_;
  std::ostringstream console;
  UnitTable units{console};
  TextSlots slots;
  RunConfig config;
  BatchTable table;
  MapGeometry geometry;
  MapLayers layers;
  std::unique_ptr<ModelTables> tables = testing::ConstantModels{.plasmaRatio = 3.0}.build();
  std::vector<FitWorkspace> scratches = std::vector<FitWorkspace>(1);  // one per worker
  DateStamp pointStamp;
  FitTally fits;
};

TEST_F(SoundingPass, LayoutALineWithDefaultFormat) {
  writeSoundings("2017 3 15 12 0 0 0  45 10 300 1.5 1e6 2.5 3.5\n");
  EXPECT_EQ(run(), 1);
  const std::vector<std::string> lines = outputLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "2017,03,15,12,00,00,  0,"
            "  0.45000E+02,  0.10000E+02,  0.30000E+03,  0.15000E+01,  0.10000E+07,"
            "  0.25000E+01,  0.35000E+01,  0.31283E+06,  0.50469E+00,  0.26171E+02,"
            "  0.50000E+01,  0.30000E+03,  0.10000E+03,  0.60000E+03,  0.30000E+03,"
            "  0.30000E+02");
  EXPECT_EQ(console.str(), "");
}

// Layout B: longitude in value 5, height in 9, observation in 13; the second
// is written back as read; the other reals are carried.
TEST_F(SoundingPass, LayoutBLineWithDefaultFormat) {
  config.soundingLayoutSwitch = 0.7;
  writeSoundings(
      "2017 3 15 12 0 30  45 1.25 2.5 0.75 10 0.5 1 2 450 3 4 5 2e5 6 7 8\n");
  EXPECT_EQ(run(), 1);
  const std::vector<std::string> lines = outputLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "2017,03,15,12,00,30,"
            "45.000, 1.250, 2.500, 0.750,10.000, 0.500, 1.000, 2.000,******, 3.000, 4.000, 5.000,"
            "  0.20000E+06,  0.60000E+01,  0.70000E+01,  0.80000E+01,"
            "  0.12899E+06,  0.19049E+00,  0.10793E+02,"
            "  0.50000E+01,  0.30000E+03,  0.10000E+03,  0.60000E+03,  0.30000E+03,"
            "  0.30000E+02");
}

// Observed equal to the model gives 0 and 0; ten times the model gives a
// decimal log ratio of 1 and a relative difference of 50 x 9/11. The height
// below the peak shows that Hs, not the bottomside scale, shapes it.
TEST_F(SoundingPass, LogRatioAndRelativeDifference) {
  useExactLayouts();
  struct Case {
    double height, factor, logRatio, relativeDifference;
  };
  const Case cases[] = {
      {200.0, 1.0, 0.0, 0.0},
      {450.0, 1.0, 0.0, 0.0},
      {200.0, 10.0, 1.0, 50.0 * 9.0 / 11.0},
      {1000.0, 10.0, 1.0, 50.0 * 9.0 / 11.0},
  };
  std::string text;
  for (const Case& c : cases) {
    char line[200];
    std::snprintf(line, sizeof line, "2017 3 15 12 0 0 0  45 10 %g 0 %.17g 0 0\n", c.height,
                  c.factor * expectedDensity(c.height));
    text += line;
  }
  writeSoundings(text);
  EXPECT_EQ(run(), 4);
  const std::vector<std::string> lines = outputLines();
  ASSERT_EQ(lines.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const std::vector<double> v = numbers(lines[k]);
    ASSERT_EQ(v.size(), 23u);
    const double* values = &v[7];  // values 1-10
    const double* parameters = &v[17];
    EXPECT_NEAR(values[7], expectedDensity(cases[k].height),
                1e-13 * expectedDensity(cases[k].height));
    EXPECT_NEAR(values[8], cases[k].logRatio, 1e-14);
    EXPECT_NEAR(values[9], cases[k].relativeDifference, 1e-12);
    if (cases[k].factor == 1.0) {
      EXPECT_EQ(values[8], 0.0);
      EXPECT_EQ(values[9], 0.0);
    }
    const double expectedParameters[6] = {5.0, 300.0, 100.0, 600.0, 300.0, 30.0};
    for (int p = 0; p < 6; ++p) EXPECT_DOUBLE_EQ(parameters[p], expectedParameters[p]) << p;
  }
}

// Station choice: the nearest station, then the closest hour there.
TEST_F(SoundingPass, StationChoice) {
  useExactLayouts();
  config.mapSwitch = -1.0;
  struct Station {
    double latitude, longitude, foF2, hour;
  };
  struct Case {
    const char* name;
    std::vector<Station> stations;
    double layoutSwitch;
    const char* record;
    double chosenFoF2;
  };
  const char* at1200 = "2017 3 15 12 0 0 0  45 10 300 0 1e5 0 0\n";
  const std::vector<Station> hoursAround12 = {{45, 10, 5.0, 12.0}, {45, 10, 6.0, 12.015}};
  const Case cases[] = {
      {"closer hour later in the day", {{45, 10, 5.0, 10.0}, {45, 10, 6.0, 13.0}}, -1, at1200, 6.0},
      {"no wrap at midnight",
       {{45, 10, 5.0, 0.5}, {45, 10, 6.0, 20.0}},
       -1,
       "2017 3 15 23 30 0 0  45 10 300 0 1e5 0 0\n",
       6.0},
      {"nearest station before hour", {{50, 10, 5.0, 12.0}, {45, 11, 6.0, 3.0}}, -1, at1200, 6.0},
      {"last of equally near", {{45, 9, 5.0, 12.0}, {45, 11, 6.0, 12.0}}, -1, at1200, 6.0},
      {"equally near by hour", {{45, 9, 5.0, 12.0}, {45, 11, 6.0, 15.0}}, -1, at1200, 5.0},
      {"first of equal hours",
       {{45, 10, 5.0, 12.0}, {45, 10, 6.0, 12.0}, {45, 10, 7.0, 14.0}},
       -1,
       at1200,
       5.0},
      {"layout B uses the whole minute",
       hoursAround12,
       0,
       "2017 3 15 12 0 30  45 0 0 0 10 0 0 0 300 0 0 0 1e5 0 0 0\n",
       5.0},
      {"layout A counts the second", hoursAround12, -1,
       "2017 3 15 12 0 30 0  45 10 300 0 1e5 0 0\n", 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    table.count = 0;
    for (const Station& s : c.stations) addStation(s.latitude, s.longitude, s.foF2, s.hour);
    config.soundingLayoutSwitch = c.layoutSwitch;
    writeSoundings(c.record);
    units.open(kJobOutputUnit, dir.name("out.dat"));
    EXPECT_EQ(run(), 1);
    units.close(kSoundingUnit);
    const std::vector<std::string> lines = outputLines();
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<double> v = numbers(lines[0]);
    ASSERT_GE(v.size(), 6u);
    EXPECT_EQ(v[v.size() - 6], c.chosenFoF2);
    EXPECT_EQ(v[v.size() - 1], 30.0);  // TEC 20 x soundingScale
  }
}

TEST(MapCell, SearchOnFineAxes) {
  MapGeometry g;
  g.xFine[0] = 0.0, g.xFine[1] = 10.0, g.xFine[2] = 20.0;
  g.yFine[0] = 40.0, g.yFine[1] = 45.0, g.yFine[2] = 50.0;
  struct Case {
    double x, y;
    std::int32_t b, d;
    double fx, fy;
  };
  const Case cases[] = {
      {20.0, 45.0, 2, 2, 1.0, 0.0},    // last column: last cell, fx = 1
      {0.0, 40.0, 1, 1, 0.0, 0.0},     // first node
      {10.0, 47.5, 2, 2, 0.0, 0.5},    // on an inner column
      {-5.0, 55.0, 1, 2, -0.5, 2.0},   // outside: edge cells extrapolate
      {25.0, 30.0, 2, 1, 1.5, -2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
    const MapCell cell = findMapCell(c.x, c.y, g, 3, 3);
    EXPECT_EQ(cell.b, c.b);
    EXPECT_EQ(cell.d, c.d);
    EXPECT_EQ(cell.fx, c.fx);
    EXPECT_EQ(cell.fy, c.fy);
  }
  for (auto [nx, ny] : {std::pair{1, 86}, {102, 3}, {3, 0}}) {
    EXPECT_THROW(findMapCell(1.0, 41.0, g, nx, ny), FatalError) << nx << " x " << ny;
  }
}

// A sounding on the last fine column takes the last column's nodes.
TEST_F(SoundingPass, SoundingOnLastFineColumn) {
  useExactLayouts();
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) layers.layer(1)(i, j) = 4.0 + i + 0.1 * j;
  writeSoundings("2017 3 15 12 0 0 0  45 20 300 0 1e5 0 0\n");
  EXPECT_EQ(run(), 1);
  const std::vector<std::string> lines = outputLines();
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<double> v = numbers(lines[0]);
  EXPECT_EQ(v[17], 4.0 + 3 + 0.1 * 2);
}

TEST_F(SoundingPass, FineCountsOutsideRangeStopAtFirstSounding) {
  config.fineNx = 1;
  config.fineNy = 86;
  writeSoundings("2017 3 15 12 0 0 0  45 x\n");
  EXPECT_EQ(run(), 0);  // no sounding read: nothing to stop
  units.close(kSoundingUnit);
  writeSoundings("2017 3 15 12 0 0 0  45 10 300 0 1e5 0 0\n");
  try {
    run();
    FAIL() << "no FatalError";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Fine grid node counts 1 x 86 outside 2..101: no maps for the soundings");
  }
}

// The listing: 344 heights of the fit grid with their densities, then -85
// with the first density.
TEST_F(SoundingPass, ProfileListing) {
  const std::string record = "2017 3 15 12 0 0 0  45 10 300 0 1e5 0 0\n";
  writeSoundings(record + record);
  EXPECT_EQ(run(1), 2);
  const std::vector<std::string> lines = outputLines();
  ASSERT_EQ(lines.size(), 2u * 346u);
  for (std::size_t first : {std::size_t{0}, std::size_t{346}}) {
    EXPECT_EQ(lines[first].substr(0, 5), "2017,");
    EXPECT_EQ(lines[first + 1], "  8.5000E+01  4.3713E-02");
    EXPECT_EQ(lines[first + 2], "  9.0000E+01  7.1435E-02");
    EXPECT_EQ(lines[first + 344], "  2.0000E+04  3.4503E-24");
    EXPECT_EQ(lines[first + 345], " -8.5000E+01  4.3713E-02");
  }
}

// The point profiler runs twice per sounding, so its out-of-range line shows twice.
TEST_F(SoundingPass, OutOfRangeLineTwicePerSounding) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) layers.layer(1)(i, j) = 20.0;
  writeSoundings("2017 3 15 12 0 0 0  45 10 300 0 1e5 0 0\n");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(console.str(), "           2  P0VPR-err\n           2  P0VPR-err\n");
}

// Soundings modelled side by side: the lines, the listings, the console and
// the last date must be those of one worker, also where null values carry
// fields over from the record before and where fits write out-of-range lines.
TEST_F(SoundingPass, SameOutputForAnyNumberOfWorkers) {
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) layers.layer(1)(i, j) = 6.0 + 6.0 * (i - 1) + 0.5 * j;
  config.fit.searchRounds = 2;
  config.fit.searchStepsMax = 6;
  std::ostringstream text;
  for (int r = 0; r < 150; ++r) {
    text << "2017 3 15 " << r % 24 << ' ' << r % 60 << " 0 0  " << 40.0 + 0.07 * r << ' '
         << (r * 3) % 21 << ' ';
    if (r % 17 == 4) text << ",, 0 2e5 0 0\n";      // the height of the record before
    else if (r % 23 == 9) text << "250 x 2e5\n";    // unreadable
    else text << 200.0 + r << " 0 " << 1e5 + 1e3 * r << " 0 0\n";
  }
  writeSoundings(text.str());
  useExactLayouts();
  ASSERT_EQ(run(1), 144);
  const std::vector<std::string> serialLines = outputLines();
  const std::string serialConsole = console.str();
  const DateStamp serialStamp = pointStamp;
  ASSERT_NE(serialConsole, "");

  for (std::size_t workers : {2u, 3u}) {
    SCOPED_TRACE(workers);
    units.close(kSoundingUnit);
    units.open(kJobOutputUnit, dir.name("out.dat"));
    console.str("");
    pointStamp = DateStamp{};
    scratches = std::vector<FitWorkspace>(workers);
    EXPECT_EQ(run(1), 144);
    EXPECT_EQ(outputLines(), serialLines);
    EXPECT_EQ(console.str(), serialConsole);
    EXPECT_EQ(pointStamp, serialStamp);
  }
}

TEST_F(SoundingPass, SkipsUnreadableAndInvalidRecords) {
  writeSoundings(
      "2017 3 15 12 0 0 0  45 10 300 x 1e5 0 0\n"      // not a number
      "2017 13 15 12 0 0 0  45 10 300 0 1e5 0 0\n"     // month 13
      "2017 3 15 12 60 0 0  45 10 300 0 1e5 0 0\n"     // minute 60
      "2017 3 15 12 0 0 1000  45 10 300 0 1e5 0 0\n"   // millisecond 1000
      "2017 3 15 12 0 0 0  45 10 300 0 1e5 0 0\n"      // the one good record
      "2017 3 15 12 0 0 0  45 10 300\n");              // cut short by the end of the file
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(outputLines().size(), 1u);
  EXPECT_EQ(console.str(), "");
}

// Layout B does not use the second, so it is not checked either.
TEST_F(SoundingPass, LayoutBKeepsAnySecond) {
  config.soundingLayoutSwitch = 0.0;
  writeSoundings("2017 3 15 12 0 75  45 0 0 0 10 0 0 0 300 0 0 0 1e5 0 0 0\n");
  EXPECT_EQ(run(), 1);
  const std::vector<std::string> lines = outputLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 20), "2017,03,15,12,00,75,");
  EXPECT_EQ(pointStamp.second, 0);
}

TEST_F(SoundingPass, MissingSoundingFile) {
  slots.set(soundingFormatA, "i4)");  // never used
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.str(), " " + soundingPath_ + " NOT EXISTS \n");
  EXPECT_FALSE(units[kSoundingUnit].connected());
  EXPECT_TRUE(outputLines().empty());
}

TEST_F(SoundingPass, EmptyStationTable) {
  config.mapSwitch = -1.0;
  writeSoundings("2017 3 15 12 0 0 0  45 10 300 0 1e5 0 0\n");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.str(), " No station table for the soundings\n");
  EXPECT_FALSE(units[kSoundingUnit].connected());
  EXPECT_TRUE(outputLines().empty());
}

TEST_F(SoundingPass, MalformedLayoutStopsAtFirstUse) {
  slots.set(soundingFormatA, "i4,5(1H,,I2.2))");
  writeSoundings("2017 3 15 12 0 0 0  45 10 300 0 1e5 0 0\n");
  try {
    run();
    FAIL() << "no FatalError";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("Missing initial left parenthesis in format"),
              std::string::npos);
  }
}

// The switches act by their integer part, truncated toward zero.
TEST(SoundingSwitches, IntegerPartRule) {
  struct Case {
    double value;
    bool usesMaps, layoutA;
  };
  const Case cases[] = {
      {0.0, true, false}, {-0.5, true, false}, {-0.999, true, false},
      {-1.0, false, true}, {-2.5, false, true}, {3.7, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(soundingUsesMaps(c.value), c.usesMaps) << c.value;
    EXPECT_EQ(&soundingLayout(c.value) == &kSoundingLayoutA, c.layoutA) << c.value;
  }
}

}  // namespace
}  // namespace vprf
