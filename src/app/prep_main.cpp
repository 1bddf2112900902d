// vprf-prep: a vprf working directory from IONEX maps and GIRO ionosonde
// exports. Exit status 0 when the directory is written, 2 on bad input or a
// failed write (nothing is then left in the directory).
#include <iostream>
#include <string>
#include <vector>

#include "realdata/prep_options.hpp"
#include "textio/fatal_error.hpp"

#ifndef VPRF_BUNDLED_MODELS
#define VPRF_BUNDLED_MODELS "demo"
#endif

int main(int argc, char** argv) {
  try {
    const vprf::PrepCommand command =
        vprf::parsePrepArguments(std::vector<std::string>(argv + 1, argv + argc), VPRF_BUNDLED_MODELS);
    if (command.help) {
      std::cout << vprf::prepHelpText();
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
