// vprf: vertical electron-density profiles from foF2, hmF2 and TEC.
// Takes no arguments; works in the current directory.
#include <csignal>
#include <iostream>

#include "app/run_driver.hpp"

int main() {
  // A closed pipe on standard output becomes a failed write, which the run
  // handles like any other (it discards the files it was writing and ends
  // quietly with status 2), instead of a signal that kills it mid-record.
  std::signal(SIGPIPE, SIG_IGN);
  return vprf::runProgram(std::cout, std::cerr);
}
