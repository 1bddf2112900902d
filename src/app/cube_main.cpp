// vprf-cube: the electron density of vprf's grid stacks on a cube of heights, as CF-1.8
// NetCDF. Exit status 0 when done, 2 on bad input or a failed
// write (nothing is then left half-written).
#include <iostream>
#include <string>
#include <vector>

#include <vprf/grid.hpp>

#include "field/field_commands.hpp"

int main(int argc, char** argv) {
  return vprf::runFieldCommand(
      "vprf-cube", std::vector<std::string>(argv + 1, argv + argc),
      [](const std::string& name) { return vprf::readGridFile(name); }, std::cout, std::cerr);
}
