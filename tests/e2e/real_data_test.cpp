// From real-world formats to maps: the demo's synthetic TEC maps and station
// records written as IONEX files and GIRO exports (tools/write_real_formats.py),
// turned into a working directory by vprf-prep, run by vprf. The station maps
// (foF2, hmF2) must be those of the demo's own direct run (both on a smaller
// fine grid), byte for byte; the TEC maps differ only by the 0.1 TECU
// resolution of IONEX. Every expected value is taken from the demo files at
// test time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "realdata/fixtures.hpp"
#include "support/run_fixture.hpp"

namespace vprf::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSource = VPRF_SOURCE_DIR;

std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A grid file's grids: each the list of its lines.
std::vector<std::vector<std::string>> grids(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : splitLines(text)) {
    if (line == "DSAA") out.emplace_back();
    if (!out.empty()) out.back().push_back(line);
  }
  return out;
}

std::vector<double> values(const std::vector<std::string>& grid) {
  std::vector<double> v;
  for (std::size_t k = 5; k < grid.size(); ++k) {
    for (const std::string& w : words(grid[k])) v.push_back(std::stod(w));
  }
  return v;
}

// "yyyy-MM-ddTHH:MM" of a stamp yyyyMMddhhmm.
std::string iso(const std::string& stamp) {
  return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + "T" +
         stamp.substr(8, 2) + ":" + stamp.substr(10, 2);
}
long minutes(const std::string& stamp) {
  std::tm t{};
  t.tm_year = std::stoi(stamp.substr(0, 4)) - 1900;
  t.tm_mon = std::stoi(stamp.substr(4, 2)) - 1;
  t.tm_mday = std::stoi(stamp.substr(6, 2));
  t.tm_hour = std::stoi(stamp.substr(8, 2));
  t.tm_min = std::stoi(stamp.substr(10, 2));
  return static_cast<long>(timegm(&t) / 60);
}

TEST(RealData, IonexAndGiroToMapsAsTheDemoMakesThem) {
  WorkDir dir;
  ASSERT_EQ(std::system((python() + " '" + kSource + "/tools/write_real_formats.py' '" + kSource + "/demo' '" +
                         dir.name("formats") + "'")
                            .c_str()),
            0);

  // The demo's direct maps: its epochs, box and fine grid.
  std::vector<std::string> epochs;
  for (const std::string& line : splitLines(readFile(kSource + "/demo/jobs/epochs.inp"))) {
    if (line.size() >= 17) epochs.push_back(line.substr(5, 12));
  }
  std::sort(epochs.begin(), epochs.end());
  ASSERT_GE(epochs.size(), 2u);
  long every = 0;
  for (std::size_t k = 1; k < epochs.size(); ++k) every = std::gcd(every, minutes(epochs[k]) - minutes(epochs[k - 1]));
  auto config = splitLines(readFile(kSource + "/demo/configs/direct.ini"));
  const auto box = words(config.at(1));
  // A fine grid of 9 x 9 nodes instead of the demo's (one fit per node):
  // the test stays short under the sanitizers.
  const auto coarse = words(config.at(2));
  const std::vector<std::string> nodes{coarse[0], coarse[1], "9", "9"};
  config.at(2) = coarse[0] + " " + coarse[1] + " 9 9";

  std::vector<std::string> args{"--from", iso(epochs.front()), "--to", iso(epochs.back()), "--every",
                                std::to_string(every), "--box", box[0], box[1], box[2], box[3],
                                "--nodes", nodes[2], nodes[3], "--out", dir.name("work"),
                                "--models", kSource + "/demo",
                                // The demo's maps are hours apart: turning them with the Earth
                                // would move the regional maps off the stations.
                                "--time-interpolation", "linear"};
  std::vector<std::string> inputs;
  for (const auto& entry : fs::directory_iterator(dir.path() / "formats" / "ionex")) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  for (const std::string& f : inputs) args.insert(args.end(), {"--ionex", f});
  inputs.clear();
  for (const auto& entry : fs::directory_iterator(dir.path() / "formats" / "giro")) inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());  // station order of the demo
  for (const std::string& f : inputs) args.insert(args.end(), {"--giro", f});
  const RunResult prep = dir.runProgram(VPRF_PREP_BINARY, args);
  ASSERT_EQ(prep.exitStatus, 0) << prep.err;
  EXPECT_NE(prep.out.find("  jobs written: " + std::to_string(epochs.size()) + ", epochs left out: 0"),
            std::string::npos) << prep.out;
  EXPECT_EQ(prep.err, "");

  // The maps of the first epoch, whose records lie minutes after it (the
  // others only cost time): from the prepared directory and from the demo's
  // direct run in a copy of the demo.
  const std::string mapped = epochs.front();
  const std::string job = "tec/T" + mapped + ".dat\n";
  ASSERT_EQ(splitLines(dir.read("work/VPRF.INP")).size(), epochs.size());
  dir.write("work/VPRF.INP", job);
  const RunResult run = dir.runProgram(VPRF_BINARY, {}, "work");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  fs::copy(kSource + "/demo", dir.path() / "demo", fs::copy_options::recursive);
  fs::create_directories(dir.path() / "demo" / "grd");
  std::string directConfig;
  for (const std::string& line : config) directConfig += line + "\n";
  dir.write("demo/VPRF.INI", directConfig);
  dir.write("demo/jobs/epochs.inp", job);
  const RunResult reference = dir.runProgram(VPRF_BINARY, {}, "demo");
  ASSERT_EQ(reference.exitStatus, 0) << reference.err;

  for (const std::string& epoch : epochs) {
    SCOPED_TRACE(epoch);
    // The TEC map of the epoch holds the demo's values at the same nodes, in
    // whole tenths of TEC units.
    const auto ours = grids(dir.read("work/tec/T" + epoch + ".dat")).at(0);
    const auto demo = grids(readFile(kSource + "/demo/tec/T" + epoch + ".dat")).at(0);
    const auto ourHeader = words(ours[1] + " " + ours[2] + " " + ours[3]);
    const auto demoHeader = words(demo[1] + " " + demo[2] + " " + demo[3]);
    const int nx = std::stoi(ourHeader[0]), dnx = std::stoi(demoHeader[0]), dny = std::stoi(demoHeader[1]);
    const double x0 = std::stod(ourHeader[2]), y0 = std::stod(ourHeader[4]);
    const double dx0 = std::stod(demoHeader[2]), dx1 = std::stod(demoHeader[3]);
    const double dy0 = std::stod(demoHeader[4]), dy1 = std::stod(demoHeader[5]);
    const double stepX = (dx1 - dx0) / (dnx - 1), stepY = (dy1 - dy0) / (dny - 1);
    const std::vector<double> ourValues = values(ours), demoValues = values(demo);
    ASSERT_EQ(ourValues.size() % nx, 0u);
    for (std::size_t k = 0; k < ourValues.size(); ++k) {
      const long i = std::lround((x0 + (k % nx) * stepX - dx0) / stepX);
      const long j = std::lround((y0 + static_cast<double>(k / nx) * stepY - dy0) / stepY);
      EXPECT_EQ(ourValues[k], std::floor(ourValues[k]));
      EXPECT_LE(std::fabs(ourValues[k] - demoValues.at(j * dnx + i)), 0.5) << "node " << k;
    }

    if (epoch != mapped) continue;
    const auto maps = grids(dir.read("work/grd/G" + epoch + ".dat"));
    const auto demoMaps = grids(dir.read("demo/grd/G" + epoch + ".dat"));
    ASSERT_EQ(maps.size(), 6u);
    ASSERT_EQ(demoMaps.size(), 6u);
    EXPECT_EQ(maps[0], demoMaps[0]) << "foF2";
    EXPECT_EQ(maps[1], demoMaps[1]) << "hmF2";
    for (int layer = 2; layer < 6; ++layer) {
      EXPECT_EQ(std::vector<std::string>(maps[layer].begin() + 1, maps[layer].begin() + 4),
                std::vector<std::string>(demoMaps[layer].begin() + 1, demoMaps[layer].begin() + 4));
    }
    // TEC: the IONEX resolution of 0.1 TECU (at most 0.05 off at a map
    // node, which the splines of the regridding may swing a little wider)
    // and the printed 0.01.
    const std::vector<double> tec = values(maps[5]), demoTec = values(demoMaps[5]);
    ASSERT_EQ(tec.size(), demoTec.size());
    double largest = 0.0;
    for (std::size_t k = 0; k < tec.size(); ++k) largest = std::max(largest, std::fabs(tec[k] - demoTec[k]));
    EXPECT_LE(largest, 0.1);
  }
}

// SIGINT and SIGTERM in the middle of a long run: exit status 128 + the
// signal, and neither the temporary directory nor --out is left.
TEST(RealData, SignalsLeaveNoTemporaryDirectory) {
  // Twenty days of maps every 2 h and of records every minute, prepared
  // epoch by epoch every minute: a run of seconds.
  std::string ionex = ionexRecord("     1.0            IONOSPHERE MAPS     GPS", "IONEX VERSION / TYPE") +
                      ionexRecord("  7200", "INTERVAL") + ionexRecord("    10.0   0.0  -5.0", "LAT1 / LAT2 / DLAT") +
                      ionexRecord("     0.0  20.0   5.0", "LON1 / LON2 / DLON") + ionexRecord("", "END OF HEADER");
  std::string giro = "# Location: GEO 5.0N 10.0E, URSI-Code RL052 CHILTON\n#Time CS foF2 QD hmF2 QD\n";
  for (int day = 1; day <= 20; ++day) {
    for (int hour = 0; hour < 24; ++hour) {
      char epoch[64];
      std::snprintf(epoch, sizeof epoch, "  2017     3 %5d %5d     0     0", day, hour);
      if (hour % 2 == 0) {
        ionex += ionexRecord("     1", "START OF TEC MAP") + ionexRecord(epoch, "EPOCH OF CURRENT MAP");
        for (const char* lat : {"    10.0", "     5.0", "     0.0"}) {
          ionex += ionexRecord(std::string(lat) + "   0.0  20.0   5.0 450.0", "LAT/LON1/LON2/DLON/H") +
                   "  100  110  120  130  140\n";
        }
        ionex += ionexRecord("     1", "END OF TEC MAP");
      }
      for (int minute = 0; minute < 60; ++minute) {
        char record[80];
        std::snprintf(record, sizeof record, "2017-03-%02dT%02d:%02d:00.000Z 90 3.325 // 268.0 //\n", day, hour,
                      minute);
        giro += record;
      }
    }
  }
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    WorkDir dir;
    dir.write("maps.17I", ionex);
    dir.write("RL052.txt", giro);
    const std::vector<std::string> args{VPRF_PREP_BINARY, "--ionex", "maps.17I", "--giro", "RL052.txt", "--out",
                                        "work", "--models", kSource + "/demo", "--layout", "maps", "--every", "1",
                                        "--box", "0", "10", "0", "10", "--time-interpolation", "linear"};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      if (chdir(dir.path().c_str()) != 0) _exit(99);
      execv(argv[0], argv.data());
      _exit(98);
    }
    // The temporary directory ".work.vprf-prep-XXXXXX" of the run.
    const auto stagingOf = [&] {
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with(".work.vprf-prep-")) return entry.path();
      }
      return fs::path();
    };
    fs::path staging;
    for (int wait = 0; wait < 20000 && (staging = stagingOf()).empty(); ++wait) usleep(1000);
    EXPECT_FALSE(staging.empty());
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_FALSE(fs::exists(dir.path() / "work"));
  }
}

TEST(RealData, CommandLineHelpAndUsage) {
  WorkDir dir;
  const RunResult help = dir.runProgram(VPRF_PREP_BINARY, {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("usage: vprf-prep --ionex FILE", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("examples:"), std::string::npos);
  const RunResult bare = dir.runProgram(VPRF_PREP_BINARY, {});
  EXPECT_EQ(bare.exitStatus, 2);
  EXPECT_EQ(bare.err, "vprf-prep: at least one --ionex FILE is required (vprf-prep --help lists the options)\n");
  EXPECT_EQ(bare.out, "");
}

}  // namespace
}  // namespace vprf::testing
