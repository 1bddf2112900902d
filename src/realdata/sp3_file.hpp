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
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vprf {

struct Orbits {
  std::vector<std::string> satellites;  // "G01", "R24", ... as the files name them, sorted
  std::vector<double> epochs;           // seconds since 2000-01-01 00:00 of the time system, increasing
  // ECEF metres, [epoch * satellites + satellite]; NaN where there is no value.
  std::vector<std::array<double, 3>> positions;
  std::string timeSystem;               // from the '%c' line ("GPS", "UTC", ...; "" when none)
  double interval = 0.0;                // seconds between epochs, from the '##' line

  // Whether epochs e and e + 1 are one interval apart (no gap between them).
  bool joined(std::size_t e) const { return epochs[e + 1] - epochs[e] <= interval + 1e-3; }

  const std::array<double, 3>& position(std::size_t epoch, std::size_t satellite) const {
    return positions[epoch * satellites.size() + satellite];
  }
};

// Reads a file; a malformed line throws InputError "NAME:LINE: what is wrong".
Orbits readSp3(const std::string& name);
// The same from text already in memory, reported under `name`.
Orbits parseSp3(std::string_view text, const std::string& name);
// Several files on one time line: the union of their satellites and
// epochs; where files share an epoch, the later file's values are kept.
// Files apart in time leave a gap between them. Throws InputError for files
// of different time systems or epoch intervals.
Orbits mergeOrbits(const std::vector<Orbits>& files);

// The satellite's index, or satellites.size() when the orbits lack it.
std::size_t satelliteIndex(const Orbits& orbits, std::string_view satellite);

// Points of the Lagrange interpolation: 10, the 9th-order polynomial usual
// for 15-minute orbits.
inline constexpr std::size_t kLagrangePoints = 10;

enum class OrbitStatus { ok, outsideSpan, noValue, gap };

// The satellite's ECEF position (metres) at a time: at a tabulated epoch the
// file's value; between epochs the Lagrange polynomial through 10 epochs of
// one segment around the time (the time between the 5th and 6th where the
// segment allows). outsideSpan before the first or after the last epoch;
// gap inside a gap or in a segment of fewer than 10 epochs; noValue when a
// position used has none.
OrbitStatus orbitPosition(const Orbits& orbits, std::size_t satellite, double time,
                          std::array<double, 3>& position);

}  // namespace vprf
