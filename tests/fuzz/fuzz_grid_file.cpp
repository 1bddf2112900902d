// Fuzz target: the library's grid file reader over a file made from the
// input, a single grid, a three-grid file of fit diagnostics or a six-grid
// stack (told apart by how many grids follow the first). A malformed file ends in InputError; nothing may crash or
// read outside the 101 x 101 layers, and every grid read has 2..101 nodes
// per axis and nx ny values per layer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <vprf/errors.hpp>
#include <vprf/grid.hpp>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const vprf::Grid grid = vprf::readGridFile(vprf::fuzz::writeScratch(input));
    const std::size_t nx = grid.lon.size(), ny = grid.lat.size();
    if (nx < 2 || nx > 101 || ny < 2 || ny > 101) __builtin_trap();
    const std::size_t layers = grid.layers.size();
    if (layers != 1 && layers != vprf::kDiagnosticLayerCount && layers != vprf::kStackLayerCount) {
      __builtin_trap();
    }
    for (const auto& layer : grid.layers) {
      if (layer.size() != nx * ny) __builtin_trap();
    }
  } catch (const vprf::InputError&) {
  }
  return 0;
}
