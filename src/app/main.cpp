// vprf: vertical electron-density profiles from foF2, hmF2 and TEC.
// Takes no arguments; works in the current directory.
#include <iostream>

#include <vprf/run.hpp>

int main() {
  // Each piece is flushed as the run hands it over, so progress lines show
  // up as the run flushes them and come before a diagnostic on the error stream.
  auto to = [](std::ostream& stream) {
    return [&stream](std::string_view text) {
      stream.write(text.data(), static_cast<std::streamsize>(text.size()));
      stream.flush();
    };
  };
  return vprf::runDirectory(".", to(std::cout), to(std::cerr));
}
