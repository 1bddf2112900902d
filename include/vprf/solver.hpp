#pragma once
// How the topside fit finds the topside scale height Hs.
#include <string_view>

namespace vprf {

// search: the stepwise search around the modelled start (passes of
//   searchStepsMax steps of searchStep / divisor each side; it reaches only
//   about ±12 km of Hs with the defaults and may end with a misfit above
//   0.01 TEC units). The default; its results are those of every earlier
//   release.
// root: the Hs at which the profile's content equals the measured TEC,
//   bracketed outward from the same start and refined by Brent's method
//   within 4 km (exclusive) to 999 km; the search settings are not used.
//   Brent's method: R. P. Brent, Algorithms for Minimization without
//   Derivatives (Prentice-Hall, 1973), ch. 4 (the zeroin algorithm).
enum class Solver { search, root };

// "search" or "root".
std::string_view solverName(Solver solver);
// The solver named "search" or "root"; false (solver unchanged) for any
// other name.
bool parseSolver(std::string_view name, Solver& solver);

}  // namespace vprf
