#pragma once
// A fresh directory under the system's temporary directory for the files of
// one test, removed with its content when the test ends; helpers that write
// and read whole files in it, and the blank-padded text slot in which the
// model data loaders take a file name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "textio/text_unit.hpp"

namespace vprf::testing {

class ScratchDir {
 public:
  // The directory is named after the running test and two random numbers, so
  // tests run in parallel never share one. The test part is cut to 40
  // characters to keep the full name of a file well inside a text slot.
  ScratchDir() {
    std::random_device seed;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem =
        info != nullptr ? std::string(info->test_suite_name()) + "_" + info->name() : "vprf";
    for (char& c : stem) {
      if (c == '/') c = '_';
    }
    stem.resize(std::min<std::size_t>(stem.size(), 40));
    path_ = std::filesystem::temp_directory_path() /
            ("vprf_" + stem + "_" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Full name of a file in the directory (not created).
  std::string name(const std::string& file) const { return (path_ / file).string(); }

  // Writes the file, creating the folders in its name, and returns its full name.
  std::string write(const std::string& file, const std::string& content) const {
    const std::filesystem::path full = path_ / file;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return full.string();
  }

  // The whole file; empty when it cannot be read.
  std::string read(const std::string& file) const {
    std::ifstream in(path_ / file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // A file name as the loaders get it: blank-padded (or cut) to kTextWidth.
  static std::string slot(std::string name) {
    name.resize(kTextWidth, ' ');
    return name;
  }

 private:
  std::filesystem::path path_;
};

// The lines of a text without their line feeds; a final line feed ends the
// last line and adds no empty one.
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace vprf::testing
