// vprf-stec: slant TEC from receivers to SP3 satellites through vprf's grid stacks, as CSV. Exit status 0 when done, 2 on bad input or a failed
// write (nothing is then left half-written); 130 or 143
// after SIGINT or SIGTERM, with the temporary file of the output removed.
#include <iostream>
#include <string>
#include <vector>

#include "app/field_command.hpp"
#include "textio/output_file.hpp"

int main(int argc, char** argv) {
  vprf::removeTemporaryFilesOnSignals();
  return vprf::runFieldCommand("vprf-stec", std::vector<std::string>(argv + 1, argv + argc), std::cout,
                               std::cerr);
}
