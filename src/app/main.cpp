// vprf: vertical electron-density profiles from foF2, hmF2 and TEC.
// Without arguments works in the current directory; see command_line.hpp.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.hpp"

int main(int argc, char** argv) {
  // A closed pipe on standard output becomes a failed write, which the run
  // handles like any other (it discards the files it was writing and ends
  // quietly with status 2), instead of a signal that kills it mid-record.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return vprf::runCommandLine(arguments, std::cout, std::cerr);
}
