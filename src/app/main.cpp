// vprf: vertical electron-density profiles from foF2, hmF2 and TEC.
// Without arguments works in the current directory; see command_line.hpp.
#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return vprf::runCommandLine(arguments, std::cout, std::cerr);
}
