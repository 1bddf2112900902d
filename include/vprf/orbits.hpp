#pragma once
// Satellite orbits from SP3-c and SP3-d precise orbit files (S. Hilla, The
// Extended Standard Product 3 Orbit Format): positions tabulated at regular
// epochs (15 minutes in the IGS products), and positions between the epochs
// by Lagrange interpolation, for the slant TEC of vprf/field.hpp.
//
//   vprf::Orbits o = vprf::mergeOrbits({vprf::readSp3("igs19401.sp3")});
//   std::array<double, 3> p;
//   vprf::orbitPosition(o, vprf::satelliteIndex(o, "G01"), time, p);  // ECEF metres
//
// Times are seconds since 2000-01-01 00:00 of the file's time system (GPS in
// IGS products), not converted. Epochs one interval apart (the header's
// epoch interval) form continuous segments; a longer step is a gap, and
// positions are never interpolated across it.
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

// Reads a file (plain, gzip or compress); a malformed line throws InputError
// "NAME:LINE: what is wrong".
Orbits readSp3(const std::string& name);
// Several files on one time line: the union of their satellites and
// epochs; where files share an epoch, the later file's values are kept.
// Files apart in time leave a gap between them. Throws InputError for files
// of different time systems or epoch intervals.
Orbits mergeOrbits(const std::vector<Orbits>& files);

// The satellite's index, or satellites.size() when the orbits lack it.
std::size_t satelliteIndex(const Orbits& orbits, std::string_view satellite);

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
