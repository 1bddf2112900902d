// vprf-cube: the electron density of vprf's grid stacks on a cube of heights, as CF-1.8 NetCDF. Exit status 0 when done, 2 on bad input or a failed
// write (nothing is then left half-written).
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <vprf/errors.hpp>
#include <vprf/grid.hpp>

#include "common/version.hpp"
#include "field/field_commands.hpp"
#include "textio/fatal_error.hpp"

int main(int argc, char** argv) {
  try {
    const auto command = vprf::parseCubeArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (command.help) {
      std::cout << vprf::cubeHelpText();
      return 0;
    }
    if (command.version) {
      std::cout << "vprf-cube " << vprf::kVersion << "\n";
      return 0;
    }
    vprf::runCube(command.options, [](const std::string& name) { return vprf::readGridFile(name); }, std::cout);
    return 0;
  } catch (const vprf::FatalError& error) {
    std::cerr << error.what() << "\n";
  } catch (const vprf::InputError& error) {
    std::cerr << error.what() << "\n";
  } catch (const std::filesystem::filesystem_error& error) {
    std::cerr << "vprf-cube: " << error.code().message() << ": '" << error.path1().string() << "'\n";
  }
  return 2;
}
