// vprf: vertical electron-density profiles from foF2, hmF2 and TEC.
// Takes no arguments; works in the current directory.
#include <iostream>

#include "app/run_driver.hpp"

int main() { return vprf::runProgram(std::cout, std::cerr); }
