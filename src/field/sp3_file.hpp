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
// converted.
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
// Throws InputError for files of different time systems.
Orbits mergeOrbits(const std::vector<Orbits>& files);

// The satellite's index, or satellites.size() when the orbits lack it.
std::size_t satelliteIndex(const Orbits& orbits, std::string_view satellite);

// Points of the Lagrange interpolation: 10, the 9th-order polynomial usual
// for 15-minute orbits (fewer when the file holds fewer epochs).
inline constexpr std::size_t kLagrangePoints = 10;

enum class OrbitStatus { ok, outsideSpan, noValue };

// The satellite's ECEF position (metres) at a time: at a tabulated epoch the
// file's value; between epochs the Lagrange polynomial through the 10
// epochs around the time (the time between the 5th and 6th where the file
// allows). outsideSpan before the first or after the last epoch; noValue
// when a position used has none.
OrbitStatus orbitPosition(const Orbits& orbits, std::size_t satellite, double time,
                          std::array<double, 3>& position);

}  // namespace vprf
