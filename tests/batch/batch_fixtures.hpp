#pragma once
// Small fixtures of the batch tests: a scratch directory for input and output
// files, and constant model tables so that no model data file is needed.
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/model_tables.hpp"

namespace vprf::testing {

class ScratchFiles {
 public:
  ScratchFiles() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("vprf_batch_" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  std::string name(const std::string& file) const { return (path_ / file).string(); }
  std::string write(const std::string& file, const std::string& content) const {
    std::ofstream(name(file), std::ios::binary) << content;
    return name(file);
  }
  std::string read(const std::string& file) const {
    std::ifstream in(name(file), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Models with one constant term each and a constant latitude map: the
// modelled scale height, transition ratio and plasmasphere ratio are the
// given constants, never clamped.
struct ConstantModels {
  double scaleHeight = 40.0;      // km, before the bottomside ratio
  double transitionRatio = 0.2;
  double plasmaRatio = 5.0;
  double magneticLatitude = 45.0;

  std::unique_ptr<ModelTables> build() const {
    auto tables = std::make_unique<ModelTables>();
    const ExpansionAxis wide{-1e9, 1e9, -1.0, 1.0, 1, 1, 1};
    tables->scaleHeightModel.axes.fill(wide);
    tables->scaleHeightModel.coefficients[0] = scaleHeight;
    tables->transitionModel.axes.fill(wide);
    tables->transitionModel.coefficients[0] = transitionRatio;
    TermModel& plasma = tables->plasmaModel;
    plasma.rows.fill(wide);
    plasma.rows[6] = ExpansionAxis{0.0, 1.0, 0.0, 1.0, 0, 0, 1};  // identity output
    plasma.termCount = 1;
    plasma.indices = {{1, 1, 1, 1, 1, 1}};
    plasma.coefficients = {plasmaRatio};
    MapGrid& map = tables->latitudeMap;
    map.nx = 2;
    map.ny = 2;
    map.xLow = -180.0;
    map.xHigh = 180.0;
    map.yLow = -90.0;
    map.yHigh = 90.0;
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) map.at(i, j) = magneticLatitude;
    return tables;
  }
};

}  // namespace vprf::testing
