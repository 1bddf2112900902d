#pragma once
// SP3-c and SP3-d precise orbit files: satellite positions tabulated at
// regular epochs (15 minutes in the IGS products), read into memory, and
// positions between the epochs by Lagrange interpolation.
//
// Of the records, the header (first line, '##', '+' satellite list, '%c'
// time system), the epochs ('*') and the positions ('P', km) are read; 'EP',
// 'V', 'EV', accuracy, '%f', '%i' and comment lines are passed over. A
// position of 0.000000 or 999999.999999 in any coordinate is no value.
// Times are those of the file's time system (GPS in IGS products), not
// converted. Epochs one interval apart (the header's epoch interval) form
// continuous segments; a longer step is a gap, and positions are never
// interpolated across it. A position farther than kFarthestSatellite
// (vprf/tec.hpp) from the Earth's centre is a malformed line.
#include <cstddef>
#include <string>
#include <string_view>

#include <vprf/orbits.hpp>

namespace vprf {

// The public reader and the interpolation: <vprf/orbits.hpp>.

// An SP3 file's text already in memory, read as readSp3 reads the file and
// reported under `name`.
Orbits parseSp3(std::string_view text, const std::string& name);

// Points of the Lagrange interpolation: 10, the 9th-order polynomial usual
// for 15-minute orbits.
inline constexpr std::size_t kLagrangePoints = 10;

}  // namespace vprf
