// The batch profiler on a small grid with constant models: station layers,
// the TEC map, clamps, the point-profiler refit and the error statuses.
#include "batch/batch_profiler.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/topside_fit.hpp"
#include "support/constant_models.hpp"
#include "support/scratch_dir.hpp"
#include "textio/text_unit.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;
using testing::splitLines;

// The cases fit minFitPoints = auxMode / 100, raised to 5 when smaller, and splineEndCondition =
// the tens digit as C++'s truncating division gives it. So 1225 gives 12 and 2, -120 gives 5 and
// -2, and 61 gives 5 and 6.
TEST(MapOptions, FromTheAuxiliaryModeDigits) {
  struct Case {
    std::int32_t auxMode;
    int minFitPoints, splineEndCondition;
  };
  const Case cases[] = {{0, 5, 0}, {710, 7, 1}, {300, 5, 0}, {1225, 12, 2}, {-120, 5, -2}, {61, 5, 6}};
  for (const Case& c : cases) {
    const MapOptions options = mapOptions(c.auxMode);
    EXPECT_EQ(options.minFitPoints, c.minFitPoints) << c.auxMode;
    EXPECT_EQ(options.splineEndCondition, c.splineEndCondition) << c.auxMode;
  }
}

// A TEC map file (values in tenths): one grid of nx x ny nodes.
std::string tecMapText(int nx, int ny, double x0, double x1, double y0, double y1,
                       double (*tenths)(double x, double y)) {
  // Nodes are spaced evenly from x0 to x1 and from y0 to y1, and rows run by increasing y.
  // Precision 17 writes each double so that it reads back to the same value.
  std::ostringstream text;
  text << "DSAA\n" << nx << " " << ny << "\n" << x0 << " " << x1 << "\n" << y0 << " " << y1 << "\n0 1\n";
  text.precision(17);
  for (int r = 1; r <= ny; ++r) {
    for (int c = 1; c <= nx; ++c)
      text << tenths(x0 + (c - 1) * (x1 - x0) / (nx - 1), y0 + (r - 1) * (y1 - y0) / (ny - 1)) << " ";
    text << "\n";
  }
  return text.str();
}

// 123 tenths, so the TEC layer should be 12.3 at every node.
double flat123(double, double) { return 123.0; }

// A small map job: box [0, 20] x [40, 52], coarse 5 x 4, fine 9 x 7, and a
// short Hs search so that the point profiler stays quick.
class BatchProfilerTest : public ::testing::Test {
 public:
  // The fine grid has 9 × 7 = 63 nodes, the count behind every 63 below. The station table starts
  // empty, and the default TEC map is flat and covers the whole box.
  BatchProfilerTest() {
    config.mapXMin = 0.0;
    config.mapXMax = 20.0;
    config.mapYMin = 40.0;
    config.mapYMax = 52.0;
    config.coarseNx = 5;
    config.coarseNy = 4;
    config.fineNx = 9;
    config.fineNy = 7;
    config.fit.searchRounds = 3;
    config.fit.searchStepsMax = 10;
    stamp = DateStamp{2001, 6, 15, 12, 0};
    report.open(files.name("report.out"));
    // The TEC map's 3 × 3 nodes cover the same box as the job.
    setTecMap(tecMapText(3, 3, 0.0, 20.0, 40.0, 52.0, flat123));
  }

  // Closes the unit first, so the file can be rewritten and reopened on unit 13.
  void setTecMap(const std::string& text) {
    tecMap.close();
    tecMap.open(files.write("tec.dat", text));
  }
  // Grows the count first and then fills that row, because rows are numbered from 1. The shape
  // values and the TEC are the same for every station.
  void addStation(double latitude, double longitude, double foF2, double hmF2) {
    table->count += 1;
    BatchRow& row = table->row(table->count);
    row = BatchRow{};
    row.magneticLatitude = -100.0;
    row.latitude = latitude;
    row.longitude = longitude;
    row.foF2 = foF2;
    row.hmF2 = hmF2;
    row.hs = 200.0;
    row.tH = 1000.0;
    row.hp = 900.0;
    row.tec = 20.0;
  }
  // Passing nullptr stands for a job without a TEC map.
  std::int32_t run(bool withTecMap = true) {
    return runBatchProfiler(*table, withTecMap ? &tecMap : nullptr, stamp, config, geometry, *layers,
                            *work, *tables, scratches, console, report);
  }
  // Closing flushes unit 15, so the file holds everything written before it is read.
  std::string reportText() {
    report.close();
    return files.read("report.out");
  }
  // Visits every fine node with one-based i along x and j along y.
  template <class F>
  void forEachNode(F f) const {
    for (int i = 1; i <= config.fineNx; ++i)
      for (int j = 1; j <= config.fineNy; ++j) f(i, j);
  }

  ScratchDir files;
  RunConfig config;
  DateStamp stamp;
  std::unique_ptr<BatchTable> table = std::make_unique<BatchTable>();
  MapGeometry geometry;
  std::unique_ptr<MapLayers> layers = std::make_unique<MapLayers>();
  std::unique_ptr<MapWork> work = std::make_unique<MapWork>();
  std::unique_ptr<ModelTables> tables = testing::ConstantModels{}.build();
  std::vector<FitWorkspace> scratches = std::vector<FitWorkspace>(1);  // one per worker
  std::ostringstream consoleText;
  TextUnit console{kConsoleUnit, &consoleText};
  TextUnit report{15};
  TextUnit tecMap{13};
};

// With one station, the foF2 and hmF2 layers are flat at its values. The TEC layer is 123 tenths /
// 10 = 12.3. Neither the console nor the report gets a line.
TEST_F(BatchProfilerTest, OneStationGivesFlatPeakLayersAndTheTecMapIsScaled) {
  addStation(47.0, 8.0, 7.3, 285.0);
  ASSERT_EQ(run(), batchOk);
  forEachNode([&](int i, int j) {
    EXPECT_NEAR(layers->layer(1)(i, j), 7.3, 1e-12);
    EXPECT_NEAR(layers->layer(2)(i, j), 285.0, 1e-10);
    EXPECT_NEAR(layers->layer(6)(i, j), 12.3, 1e-12);
  });
  EXPECT_EQ(consoleText.str(), "");
  EXPECT_EQ(reportText(), "");
}

// Layers 3–5 at a node must equal what profilePoint gives for that node's peak and TEC layers,
// clamped into the layer's layerRange.
TEST_F(BatchProfilerTest, ShapeLayersComeFromThePointProfilerAtEachNode) {
  addStation(42.0, 3.0, 6.0, 260.0);
  addStation(50.0, 17.0, 9.0, 310.0);
  addStation(46.0, 10.0, 7.5, 300.0);
  ASSERT_EQ(run(), batchOk);
  // Two corners of the fine grid and a middle node.
  for (auto [i, j] : {std::pair{1, 1}, std::pair{5, 4}, std::pair{9, 7}}) {
    ProfilePoint point;
    point.magneticLatitude = -100.0;
    point.latitude = geometry.yFine[static_cast<std::size_t>(j - 1)];
    point.longitude = geometry.xFine[static_cast<std::size_t>(i - 1)];
    point.foF2 = layers->layer(1)(i, j);
    point.hmF2 = layers->layer(2)(i, j);
    point.tec = layers->layer(6)(i, j);
    profilePoint(stamp, point, *tables, config.fit, scratches[0], console);
    const double shapes[] = {point.hs, point.tH, point.hp};  // layers 3-5
    for (int k = 3; k <= 5; ++k) {
      const LayerRange& range = layerRange[static_cast<std::size_t>(k - 1)];
      const double expected = std::min(std::max(shapes[k - 3], range.low), range.high);
      EXPECT_EQ(layers->layer(k)(i, j), expected) << k << " " << i << " " << j;
    }
  }
  // The peak layers vary between the stations.
  EXPECT_LT(layers->layer(1)(1, 1), layers->layer(1)(9, 7));
}

// foF2 18.5 lies above the point profiler's 16 MHz, so nodes near that station produce console
// lines. Fewer than 63 lines shows that only some nodes do.
TEST_F(BatchProfilerTest, NodesFittedSideBySideGiveTheSerialMapsAndLines) {
  // foF2 above 16 MHz in the west only: out-of-range lines at some nodes.
  addStation(42.0, 1.0, 18.5, 260.0);
  addStation(50.0, 19.0, 5.0, 990.0);
  addStation(46.0, 10.0, 7.5, 300.0);
  ASSERT_EQ(run(), batchOk);
  const std::string serialConsole = consoleText.str();
  const MapLayers serialLayers = *layers;
  const std::size_t lines = splitLines(serialConsole).size();
  ASSERT_GT(lines, 0u);
  ASSERT_LT(lines, 63u);

  // Each size of scratches runs that many workers. The console lines and every layer must match
  // the one-worker run exactly, including the order of the lines.
  for (std::size_t workers : {2u, 3u, 7u}) {
    SCOPED_TRACE(workers);
    consoleText.str("");
    *layers = MapLayers{};
    scratches = std::vector<FitWorkspace>(workers);
    ASSERT_EQ(run(), batchOk);
    EXPECT_EQ(consoleText.str(), serialConsole);
    for (int k = 1; k <= kLayerCount; ++k) {
      forEachNode([&](int i, int j) {
        EXPECT_EQ(layers->layer(k)(i, j), serialLayers.layer(k)(i, j)) << k << " " << i << " " << j;
      });
    }
  }
}

// foF2 25 and hmF2 950 are clamped to 19 and 900. EXPECT_LE shows that the splines do not push any
// node above these limits.
TEST_F(BatchProfilerTest, PeakValuesAreClampedBeforeAndAfterTheSplines) {
  addStation(47.0, 8.0, 25.0, 950.0);
  ASSERT_EQ(run(), batchOk);
  forEachNode([&](int i, int j) {
    EXPECT_NEAR(layers->layer(1)(i, j), 19.0, 1e-12);
    EXPECT_LE(layers->layer(1)(i, j), 19.0);
    EXPECT_NEAR(layers->layer(2)(i, j), 900.0, 1e-10);
    EXPECT_LE(layers->layer(2)(i, j), 900.0);
  });
  // foF2 19 lies above the point profiler's 16 MHz: one line per node.
  EXPECT_EQ(splitLines(consoleText.str()).size(), 63u);
  // The exact text of the first console line at the first node.
  EXPECT_EQ(splitLines(consoleText.str())[0], "           2  P0VPR-err");
}

// A station with foF2 25 makes the coarse fit exceed 19 somewhere. The map must equal the hand-run
// steps.
TEST_F(BatchProfilerTest, PeakLayersAreTheClampedFitCarriedBySplines) {
  // auxMode 710: local planes only from 8 points on, parabolic spline ends.
  config.fit.auxMode = 710;
  addStation(42.0, 3.0, 25.0, 260.0);  // foF2 above the layer range
  addStation(50.0, 17.0, 5.0, 310.0);
  addStation(46.0, 10.0, 7.5, 300.0);
  addStation(44.0, 15.0, 6.0, 280.0);
  ASSERT_EQ(run(), batchOk);

  // The same steps one by one: fit, clamp, splines, clamp.
  ScatterPoints points;
  for (int r = 1; r <= 4; ++r) points.set(r, table->row(r).longitude, table->row(r).latitude, table->row(r).foF2);
  GridArray coarse, fine;
  RegridWork regrid;
  // 7 matches the minFitPoints of auxMode 710, and there are 4 stations.
  ASSERT_EQ(fitCoarseGrid(7, 4, config, geometry, points, coarse), 0);
  bool clamped = false;
  for (int i = 1; i <= config.coarseNx; ++i)
    for (int j = 1; j <= config.coarseNy; ++j)
      if (coarse(i, j) > 19.0) {
        coarse(i, j) = 19.0;
        clamped = true;
      }
  ASSERT_TRUE(clamped);
  // 1 matches the spline end condition of auxMode 710. The fine values are then clamped into
  // 0.9..19.
  regridBySplines(1, config, geometry, coarse, fine, regrid);
  forEachNode([&](int i, int j) {
    EXPECT_EQ(layers->layer(1)(i, j), std::min(std::max(fine(i, j), 0.9), 19.0)) << i << " " << j;
  });
}

TEST_F(BatchProfilerTest, TecMapIsInterpolatedAndExtendedFromItsEdgeCells) {
  // A plane on a smaller box: bilinear interpolation and edge extrapolation
  // keep it a plane, and natural splines carry it to the fine grid.
  auto plane = [](double x, double y) { return 200.0 + 3.0 * x - 2.0 * (y - 40.0); };
  // The map box lies inside the job box, so the nodes outside it must come from extending the edge
  // cells.
  setTecMap(tecMapText(4, 3, 5.0, 14.0, 43.0, 49.0, plane));
  addStation(47.0, 8.0, 7.3, 285.0);
  ASSERT_EQ(run(), batchOk);
  forEachNode([&](int i, int j) {
    const double x = geometry.xFine[static_cast<std::size_t>(i - 1)];
    const double y = geometry.yFine[static_cast<std::size_t>(j - 1)];
    EXPECT_NEAR(layers->layer(6)(i, j), 0.1 * plane(x, y), 1e-10) << i << " " << j;
  });
}

// Coarse and fine counts are equal, and the TEC map has 9 × 7 nodes on the same box. A curved
// surface, x² + y, still comes out as written at each node.
TEST_F(BatchProfilerTest, TecMapOnTheFineNodesIsTakenAsItStands) {
  config.coarseNx = config.fineNx;
  config.coarseNy = config.fineNy;
  setTecMap(tecMapText(9, 7, 0.0, 20.0, 40.0, 52.0, [](double x, double y) { return x * x + y; }));
  addStation(47.0, 8.0, 7.3, 285.0);
  ASSERT_EQ(run(), batchOk);
  forEachNode([&](int i, int j) {
    const double x = geometry.xFine[static_cast<std::size_t>(i - 1)];
    const double y = geometry.yFine[static_cast<std::size_t>(j - 1)];
    EXPECT_NEAR(layers->layer(6)(i, j), 0.1 * (x * x + y), 1e-10) << i << " " << j;
  });
}

// The diagnostics describe the layers as written: a node pushed into each
// clamp, the solver's limit or the plasmasphere fallback shows its flags;
// the misfit is the written profile's TEC less the TEC layer, converged
// follows from it, and the tally counts exactly the unconverged nodes.
TEST_F(BatchProfilerTest, DiagnosticsFlagEveryClampAndCountWhatIsWritten) {
  // One case per clamp or fallback. flags and converged must hold at every node.
  struct Case {
    const char* name;
    double foF2, hmF2, tecTenths;
    void (*setUp)(BatchProfilerTest&);
    std::uint32_t flags;  // at every node
    bool converged;       // at every node
  };
  // A fresh job of the fixture for each case.
  struct MapJob : BatchProfilerTest {
    void TestBody() override {}
  };
  auto none = [](BatchProfilerTest&) {};
  const Case cases[] = {
      {"nothing clamped, solved", 7.3, 285.0, 123.0, [](BatchProfilerTest& t) { t.config.fit.solver = Solver::root; },
       0, true},
      {"foF2", 25.0, 285.0, 123.0, none, kFoF2Limited, false},
      {"hmF2", 7.3, 950.0, 123.0, none, kHmF2Limited, false},
      {"TEC", 7.3, 285.0, 0.5, none, kTecLimited, false},
      // The root solver's Hs ends on 999 km, the map writes 800 km.
      {"Hs", 2.0, 285.0, 900.0, [](BatchProfilerTest& t) { t.config.fit.solver = Solver::root; },
       kHsLimited | kHsAtSolverLimit, false},
      {"tH", 7.3, 285.0, 123.0,
       [](BatchProfilerTest& t) { *t.tables = *testing::ConstantModels{.scaleHeight = 160.0, .transitionRatio = 0.051}.build(); },
       kTHLimited, false},
      {"Hp", 7.3, 285.0, 123.0,
       [](BatchProfilerTest& t) { *t.tables = *testing::ConstantModels{.plasmaRatio = 100.0}.build(); }, kHpLimited,
       false},
      {"plasmasphere fallback", 7.3, 285.0, 123.0,
       [](BatchProfilerTest& t) {
         // The model's input range for this row is cut at 1, so the ln NT of this job lies outside
         // the model.
         t.tables->plasmaModel = testing::constantPlasmaModel(5.0, testing::InputRanges::realistic);
         t.tables->plasmaModel.rows[3].hi = 1.0;  // ln NT above 1 leaves the model
       },
       kPlasmaFallback, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapJob t;
    // No Hs search rounds, so the diagnostics come straight from the first fit.
    t.config.fit.searchRounds = 0;
    std::ostringstream text;
    // A flat 3 × 3 TEC map holding the case's value in tenths.
    text << "DSAA\n3 3\n0 20\n40 52\n0 1\n";
    for (int k = 0; k < 9; ++k) text << c.tecTenths << (k % 3 == 2 ? "\n" : " ");
    t.setTecMap(text.str());
    c.setUp(t);
    t.addStation(47.0, 8.0, c.foF2, c.hmF2);
    ASSERT_EQ(t.run(), batchOk);
    const MapDiagnostics& d = t.work->diagnostics;
    std::int32_t notConverged = 0;
    t.forEachNode([&](int i, int j) {
      const MapLayers& l = *t.layers;
      const ProfileParameters written = makeProfileParameters(l.layer(1)(i, j), l.layer(2)(i, j), l.layer(3)(i, j),
                                                              l.layer(4)(i, j), l.layer(5)(i, j));
      // The misfit is recomputed from the layers as written, the TEC of the written profile less
      // layer 6, and must equal the stored one bit for bit.
      const double misfit = profileTec(written, t.config.fit, t.scratches[0]) - l.layer(6)(i, j);
      EXPECT_EQ(d.misfit(i, j), misfit) << i << " " << j;
      EXPECT_EQ(d.converged(i, j), c.converged ? 1.0 : 0.0) << i << " " << j << " misfit " << misfit;
      EXPECT_EQ(d.flags(i, j), static_cast<double>(c.flags)) << i << " " << j;
      if (d.converged(i, j) == 0.0) ++notConverged;
    });
    // Every one of the 9 × 7 fine nodes is fitted.
    EXPECT_EQ(t.work->nodeFits.fits, 63);
    EXPECT_EQ(t.work->nodeFits.notConverged, notConverged);
    // The index table of the constant models is empty: every node's date is missing.
    EXPECT_EQ(t.work->nodeFits.datesMissing, 63);
  }
}

// Each case starts from one valid station and a valid map, then breaks one thing. layersUntouched
// marks the cases that must stop before layer 1 is rebuilt.
TEST_F(BatchProfilerTest, ErrorStatusesEndTheJobBeforeTheMaps) {
  struct Case {
    const char* name;
    void (*setUp)(BatchProfilerTest&);
    bool withTecMap;
    std::int32_t status;
    bool layersUntouched;  // ended before the first layer was rebuilt
  };
  const Case cases[] = {
      {"TEC map missing", [](BatchProfilerTest&) {}, false, missingTecMap, false},
      {"coarse count 1", [](BatchProfilerTest& t) { t.config.coarseNx = 1; }, true, nodeCountOutOfRange, true},
      {"fine count 102", [](BatchProfilerTest& t) { t.config.fineNy = 102; }, true, nodeCountOutOfRange, true},
      {"TEC map count 1",
       [](BatchProfilerTest& t) { t.setTecMap("DSAA\n1 3\n0 20\n40 52\n0 1\n1\n1\n1\n"); }, true,
       nodeCountOutOfRange, false},
      {"TEC map count 102",
       [](BatchProfilerTest& t) { t.setTecMap("DSAA\n3 102\n0 20\n40 52\n0 1\n"); }, true,
       nodeCountOutOfRange, false},
      {"too many stations", [](BatchProfilerTest& t) { t.table->count = ScatterPoints::maxStations + 1; },
       true, tooManyStations, true},
      {"empty table", [](BatchProfilerTest& t) { t.table->count = 0; }, true, emptyTable, true},
      {"empty table, bad counts first",
       [](BatchProfilerTest& t) {
         t.table->count = 0;
         t.config.fineNx = 0;
       },
       false, nodeCountOutOfRange, true},
      {"failed local fit",
       [](BatchProfilerTest& t) {
         // A box of no extent with two stations on it: singular local planes.
         t.config.mapXMax = t.config.mapXMin;
         t.config.mapYMax = t.config.mapYMin;
         t.table->count = 0;
         t.addStation(40.0, 0.0, 6.0, 250.0);
         t.addStation(40.0, 0.0, 7.0, 260.0);
       },
       true, failedLocalFit, true},
  };
  for (const Case& c : cases) {
    // The cases share this one fixture. Its table and map are reset at the top of each case, and
    // its config is restored at the end.
    BatchProfilerTest& t = *this;
    const RunConfig saved = config;
    table->count = 0;
    addStation(47.0, 8.0, 7.3, 285.0);
    setTecMap(tecMapText(3, 3, 0.0, 20.0, 40.0, 52.0, flat123));
    // A sentinel that only survives if layer 1 is never written.
    layers->layer(1)(1, 1) = -1.0;
    c.setUp(t);
    EXPECT_EQ(run(c.withTecMap), c.status) << c.name;
    if (c.layersUntouched) {
      EXPECT_EQ(layers->layer(1)(1, 1), -1.0) << c.name;
    }
    config = saved;
  }
  // None of these statuses writes to the report file.
  EXPECT_EQ(reportText(), "");
}

// A negative count is the one status here that writes to the report file: two integers, each in 12
// columns.
TEST_F(BatchProfilerTest, NegativeRecordCountIsReportedInTheReportFile) {
  table->count = -1;
  EXPECT_EQ(run(), negativeRecordCount);
  EXPECT_EQ(reportText(), "         -10          -1\n");
}

}  // namespace
}  // namespace vprf
