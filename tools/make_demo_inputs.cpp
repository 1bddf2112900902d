// Generates the demo's input data from the bundled (synthetic) model data:
// station series and epoch tables in demo/tid, TEC maps in demo/tec and
// sounding files in demo/dmt. Deterministic: a fixed seed and a fixed
// generator (raw std::mt19937 output, no library distributions).
//
// The ionosphere is a smooth synthetic field over Europe: foF2 follows local
// time (about 3 MHz at night, up to 8 MHz after local noon, as in a spring of
// low solar activity) and falls poleward; hmF2 peaks around local midnight
// (about 250-330 km). The TEC of a
// station record is the content of the model profile at its starting scale
// height, changed by a few per cent, so that the fit converges a few km away
// from its start as it does on real data. Sounding densities come from the
// same profile at the sounding point with a scatter of about 15 per cent.
//
// Usage: make_demo_inputs <demo directory>   (run from anywhere)
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/run_config.hpp"
#include "model/topside_fit.hpp"
#include "modeldata/index_table_file.hpp"
#include "modeldata/latitude_map_file.hpp"
#include "modeldata/tensor_model_file.hpp"
#include "modeldata/term_model_file.hpp"
#include "textio/text_unit.hpp"

namespace {

using namespace vprf;
namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

struct Station {
  const char* name;
  double latitude, longitude;
};

// Ionosonde sites of a European network (rounded positions).
const Station kStations[] = {
    {"Chilton", 51.6, -1.3},   {"Dourbes", 50.1, 4.6},     {"Juliusruh", 54.6, 13.4},
    {"Pruhonice", 50.0, 14.6}, {"Rome", 41.8, 12.5},       {"Roquetes", 40.8, 0.5},
    {"Arenosillo", 37.1, -6.7}, {"Athens", 38.0, 23.5},    {"Tromso", 69.6, 19.2},
    {"Warsaw", 52.2, 21.1},    {"Sodankyla", 67.4, 26.6},  {"Moscow", 55.5, 37.3},
};

class Noise {
 public:
  explicit Noise(unsigned seed) : engine_(seed) {}
  // Uniform in [lo, hi), from the raw 32-bit output.
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * (static_cast<double>(engine_()) / 4294967296.0);
  }

 private:
  std::mt19937 engine_;
};

double localTime(double longitude, double ut) {
  double lt = longitude / 15.0 + ut;
  if (lt < 0.0) lt += 24.0;
  if (lt >= 24.0) lt -= 24.0;
  return lt;
}

double syntheticFoF2(double latitude, double longitude, double ut) {
  const double day = std::max(0.0, std::cos((localTime(longitude, ut) - 14.0) * kPi / 12.0));
  return (2.8 + 5.0 * std::pow(day, 0.8)) * (1.0 - 0.25 * ((latitude - 45.0) / 30.0));
}

double syntheticHmF2(double latitude, double longitude, double ut) {
  return 285.0 + 35.0 * std::cos((localTime(longitude, ut) - 1.0) * kPi / 12.0) +
         0.5 * (latitude - 50.0);
}

struct Epoch {
  int year, month, day, hour, minute;
  std::string tag() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", year, month, day, hour, minute);
    return text;
  }
};

class Generator {
 public:
  explicit Generator(const fs::path& demo) : demo_(demo), units_(sink_) {
    std::int32_t status = 0;
    std::int32_t count = 0;
    TextSlots slots;
    const auto name = [&](const char* file) {
      std::string text = (demo_ / file).string();
      text.resize(kTextWidth, ' ');
      return text;
    };
    loadIndexTable(units_, 13, name("VPRF.SFK"), tables_.indexTable, count, status);
    loadTensorModel(units_, 13, name("VPRF.CF4"), tables_.scaleHeightModel, status);
    loadTensorModel(units_, 13, name("VPRF.CF5"), tables_.transitionModel, status);
    status = 0;
    loadLatitudeMap(units_, 13, name("VPRF.LAT"), tables_.latitudeMap, status);
    loadTermModel(units_, 13, name("VPRF.CF6"), tables_.plasmaModel, status);
  }

  // The content (TEC units) of the model profile at its starting scale height.
  FitResult start(double latitude, double longitude, double foF2, double hmF2, const Epoch& e) {
    RunConfig config;
    config.fit.searchRounds = 0;
    StationRecord in;
    in.latitude = latitude;
    in.longitude = longitude;
    in.foF2 = foF2;
    in.hmF2 = hmF2;
    in.tec = 0.0;
    in.year = e.year;
    in.month = e.month;
    in.day = e.day;
    in.hour = e.hour;
    in.minute = e.minute;
    return fitTopside(in, tables_, config.fit, scratch_);
  }

  // One station record of five integers and seven reals.
  std::string stationRecord(int index, const Epoch& e, double foF2, double hmF2, double tecChange) {
    const Station& s = kStations[index];
    const double tec = start(s.latitude, s.longitude, foF2, hmF2, e).misfit * (1.0 + tecChange);
    char line[160];
    std::snprintf(line, sizeof line, "%4d %2d %2d %2d %2d %7.2f %7.2f %6.3f %6.1f %3d %7.3f %d\n",
                  e.year, e.month, e.day, e.hour, e.minute, s.latitude, s.longitude, foF2, hmF2,
                  index + 1, tec, 0);
    return line;
  }

  std::string epochTable(const Epoch& e) {
    std::string text;
    for (int k = 0; k < static_cast<int>(std::size(kStations)); ++k) {
      const Station& s = kStations[k];
      const double foF2 = syntheticFoF2(s.latitude, s.longitude, e.hour) * noise_.uniform(0.97, 1.03);
      const double hmF2 = syntheticHmF2(s.latitude, s.longitude, e.hour) + noise_.uniform(-8, 8);
      text += stationRecord(k, e, foF2, hmF2, noise_.uniform(-0.04, 0.04));
    }
    return text;
  }

  // Three days every three hours; three records out of the peak limits show the warnings.
  std::string series() {
    std::string text;
    for (int day = 15; day <= 17; ++day) {
      for (int hour = 0; hour < 24; hour += 3) {
        const Epoch e{2017, 3, day, hour, 0};
        text += epochTable(e);
      }
    }
    text += stationRecord(0, {2017, 3, 17, 23, 0}, 0.6, 280.0, 0.0);
    text += stationRecord(4, {2017, 3, 17, 23, 15}, 4.2, 1050.0, 0.0);
    text += stationRecord(8, {2017, 3, 17, 23, 30}, 17.5, 700.0, 0.0);
    return text;
  }

  // A TEC map in tenths of TEC units over a box wider than the map box.
  std::string tecMap(const Epoch& e) {
    const int nx = 21, ny = 23;
    const double x0 = -40.0, x1 = 60.0, y0 = 25.0, y1 = 80.0;
    std::vector<double> values;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const double x = x0 + i * (x1 - x0) / (nx - 1);
        const double y = y0 + j * (y1 - y0) / (ny - 1);
        const double foF2 = syntheticFoF2(y, x, e.hour);
        const double hmF2 = syntheticHmF2(y, x, e.hour);
        values.push_back(10.0 * start(y, x, foF2, hmF2, e).misfit * noise_.uniform(0.96, 1.04));
      }
    }
    std::ostringstream out;
    out << "DSAA\n";
    char line[128];
    std::snprintf(line, sizeof line, " %4d %4d\n %9.3f %9.3f\n %9.3f %9.3f\n", nx, ny, x0, x1, y0, y1);
    out << line;
    double low = values[0], high = values[0];
    for (double v : values) low = std::min(low, v), high = std::max(high, v);
    std::snprintf(line, sizeof line, " %12.5e %12.5e\n", low, high);
    out << line;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        std::snprintf(line, sizeof line, "%8.1f", values[static_cast<std::size_t>(j * nx + i)]);
        out << line;
        if (i % 10 == 9 || i == nx - 1) out << '\n';
      }
    }
    return out.str();
  }

  // Soundings of record layout A along a satellite pass over the map box,
  // climbing from 500 km to 20000 km.
  std::string soundings(const Epoch& e) {
    std::string text;
    const int count = 40;
    for (int k = 0; k < count; ++k) {
      const double f = static_cast<double>(k) / (count - 1);
      const double latitude = 33.0 + 36.0 * f;
      const double longitude = -20.0 + 55.0 * f;
      const double height = 500.0 * std::pow(40.0, f);
      const int minute = e.minute + k / 4;
      const int second = (k % 4) * 15;
      const double foF2 = syntheticFoF2(latitude, longitude, e.hour);
      const double hmF2 = syntheticHmF2(latitude, longitude, e.hour);
      const FitResult fit = start(latitude, longitude, foF2, hmF2, e);
      const ProfileParameters p = profileParameters(fit);
      const double density = p.nmF2() * chapmanShape(height, p.hmF2, p.hs) +
                             p.nT * chapmanShape(height, p.tH, p.hp);
      const double observed = density * std::exp(noise_.uniform(-0.3, 0.3));
      char line[200];
      std::snprintf(line, sizeof line,
                    "%4d %2d %2d %2d %2d %2d %3d %8.3f %8.3f %9.2f %d %12.5e %d %d\n", e.year,
                    e.month, e.day, e.hour, minute, second, 0, latitude, longitude, height, k + 1,
                    observed, 0, 0);
      text += line;
    }
    return text;
  }

  void write(const std::string& relative, const std::string& text) {
    const fs::path file = demo_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    errno = 0;
    out << text;
    out.close();
    if (!out) {
      // A partly written input would look whole to the demo.
      const std::string reason = std::strerror(errno != 0 ? errno : EIO);
      std::error_code ignored;
      if (fs::is_regular_file(file, ignored)) fs::remove(file, ignored);
      throw std::runtime_error("cannot write " + file.string() + ": " + reason);
    }
  }

 private:
  fs::path demo_;
  std::ostringstream sink_;
  UnitTable units_;
  ModelTables tables_;
  FitWorkspace scratch_;
  Noise noise_{20170315u};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_demo_inputs <demo directory>\n";
    return 1;
  }
  Generator generator{fs::path(argv[1])};
  const Epoch seriesJob{2017, 3, 15, 0, 0};
  try {
    generator.write("tid/I" + seriesJob.tag() + ".dat", generator.series());
    generator.write("tec/T" + seriesJob.tag() + ".dat", generator.tecMap(seriesJob));
    for (const Epoch& e : {Epoch{2017, 3, 16, 12, 0}, Epoch{2017, 3, 17, 0, 0}}) {
      generator.write("tid/I" + e.tag() + ".dat", generator.epochTable(e));
      generator.write("tec/T" + e.tag() + ".dat", generator.tecMap(e));
      generator.write("dmt/D" + e.tag() + ".dat", generator.soundings(e));
    }
  } catch (const std::runtime_error& fault) {
    std::cerr << "make_demo_inputs: " << fault.what() << '\n';
    return 1;
  }
  return 0;
}
