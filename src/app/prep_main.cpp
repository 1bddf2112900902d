// vprf-prep: a vprf working directory from IONEX maps and GIRO ionosonde
// exports. Exit status 0 when the directory is written, 2 on bad input or a
// failed write (nothing is then left in the directory).
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "common/version.hpp"
#include "realdata/prep_options.hpp"
#include "textio/fatal_error.hpp"

#ifndef VPRF_BUNDLED_MODELS_FROM_BUILD
#define VPRF_BUNDLED_MODELS_FROM_BUILD "../../demo"
#endif

namespace {

// The bundled synthetic model set: installed, it is share/vprf/models beside
// the prefix's bin/; in a build tree, the checkout's demo/ (named relative
// to the build tree, so that no absolute path is compiled in).
std::string bundledModels() {
  std::error_code fault;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", fault);
  if (fault) return "demo";
  const std::filesystem::path bin = program.parent_path();
  const std::filesystem::path installed = bin / "../share/vprf/models";
  if (std::filesystem::exists(installed / "VPRF.SFK", fault)) return installed.lexically_normal().string();
  return (bin / VPRF_BUNDLED_MODELS_FROM_BUILD).lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const vprf::PrepCommand command =
        vprf::parsePrepArguments(std::vector<std::string>(argv + 1, argv + argc), bundledModels());
    if (command.help) {
      std::cout << vprf::prepHelpText();
      return 0;
    }
    if (command.version) {
      std::cout << "vprf-prep " << vprf::kVersion << "\n";
      return 0;
    }
    const vprf::PrepSummary summary = vprf::prepareDirectory(command.options, std::cout, std::cerr);
    std::cout << vprf::summaryText(summary, command.options) << std::flush;
    if (!std::cout) {
      std::cerr << "Output error on standard output\n";
      return 2;
    }
    return 0;
  } catch (const vprf::FatalError& error) {
    std::cout.flush();
    std::cerr << error.what() << "\n";
    return 2;
  }
}
