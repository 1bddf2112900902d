#pragma once
// A temporary directory for the model data files of one test, and the
// helpers that write those files and pass their names as the loaders get
// them: 128-character blank-padded text slots.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "textio/text_unit.hpp"

namespace vprf::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("vprf_modeldata_" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Full name of a file in the directory (not created).
  std::string name(const std::string& file) const { return (path_ / file).string(); }

  // Writes the file and returns its name as a text slot.
  std::string write(const std::string& file, const std::string& content) const {
    std::ofstream(name(file), std::ios::binary) << content;
    return slot(name(file));
  }

  static std::string slot(std::string name) {
    name.resize(kTextWidth, ' ');
    return name;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vprf::testing
