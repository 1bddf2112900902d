/*
 * Turns the vprf-stec argument list into StecOptions and holds the help text. parseStecCommand
 * passes each option name to a callback through Arguments::readOptions. The callback reads that
 * option's values with the reader, checks their range and throws reader.fault on a bad one. Once
 * the loop ends, --help or --version returns the command at once; otherwise at least one grid, one
 * SP3 file and one receiver are required, and --from may not come after --to. Repeated --grid,
 * --sp3 and --receiver options add up, while any other repeated option keeps its last value.
 */
#include "app/stec_command.hpp"

#include <cmath>

#include <vprf/tec.hpp>

#include "field/ray_path.hpp"

namespace vprf {

namespace {

constexpr double kLargestOrbitOffset = 3660.0;  // days, about ten years

}  // namespace

const std::string_view kStecUsage = R"(usage: vprf-stec --grid STACK [--grid STACK ...] --sp3 FILE [--sp3 FILE ...]
                 --receiver LAT LON HEIGHT_KM [--receiver ...] [options]

Slant TEC from receivers to the satellites of SP3-c/-d orbit files through
the electron density of vprf's grid stacks (docs/field.md), as CSV: one line
per time, receiver and satellite above the minimum elevation.

  --grid STACK        a six-grid stack G<yyyyMMddhhmm>.dat of the map modes;
                      several stacks (epochs from their names) are
                      interpolated linearly in time
  --sp3 FILE          SP3-c or SP3-d orbit file; several are merged
  --receiver LAT LON HEIGHT_KM
                      geodetic latitude and longitude (degrees) and height
                      above the WGS84 ellipsoid (km, -10 to 100000)
  --from YYYY-MM-DDTHH:MM, --to YYYY-MM-DDTHH:MM
                      first and last time (default: the stacks' epochs)
  --every MINUTES     step of the times (default 15)
  --min-elevation DEG satellites below are left out (default 10)
  --top KM            end the lines of sight there (default 20000); a
                      line of sight that leaves the stacks' box below it
                      has no TEC, so regional maps may need a lower top
  --bottomside-ratio R
                      of the run that made the stacks (default 2.5)
  --orbit-offset DAYS take the satellites where the orbit files have them
                      DAYS sidereal days (of 86164.0905 s) after each time
                      (negative: before): orbits of another day with the
                      same geometry over the receivers (default 0)
  --in-box            add the columns slant_tec_in_box, in_box_top_km and
                      in_box_reason: the slant TEC of the part of the line
                      of sight inside the stacks' box, up to the top or up to
                      where it leaves the box (for regional maps)
  --out FILE.csv      write the table there (default: standard output)
  --help              this text
  --version           the version of vprf-stec

Columns: time (UTC; the orbits are taken at the same reading of their own
time system), latitude, longitude, height_km (the receiver), satellite,
azimuth, elevation (degrees), slant_tec and slant_tec_above_1000km (TEC
units, along the line of sight up to the satellite or the top),
vertical_tec (TEC units, at the pierce point at 350 km, from 85 km up to the
same top as the slant TEC: --top; none for a receiver at or above 350 km),
pierce_latitude, pierce_longitude, reason (complete, or why values are NaN:
leaves the box, receiver above the pierce height, no orbit: a satellite
without a position at the time, in a gap of the orbits or next to a
missing position).

example:
  vprf-stec --grid grd/G201703161200.dat --grid grd/G201703170000.dat \
            --sp3 igs19403.sp3 --receiver 50.1 14.4 0.3 --every 30 --out stec.csv
)";

CommandLine<StecOptions> parseStecCommand(const std::vector<std::string>& arguments) {
  CommandLine<StecOptions> command;
  StecOptions& o = command.options;
  Arguments reader("vprf-stec", arguments);
  // The callback returns true when it consumed the option and false for a name it does not know,
  // which leaves that case to readOptions.
  reader.readOptions(command, [&](const std::string& a) {
    if (a == "--grid") o.grids.push_back(reader.value(a));
    else if (a == "--sp3") o.sp3Files.push_back(reader.value(a));
    else if (a == "--receiver") {
      // The three numbers are read in the order latitude, longitude, height; the longitude has no
      // range check and is stored as given.
      GeodeticPoint p;
      p.latitude = reader.number(a);
      p.longitude = reader.number(a);
      p.height = reader.number(a);
      if (std::abs(p.latitude) > 90.0) throw reader.fault("--receiver: latitude outside -90..90");
      // Written as a negated in-range test, so a NaN height fails as well as one outside the
      // range; for example 100000.5 km fails the upper bound.
      if (!(p.height >= kLowestReceiver && p.height <= kHighestReceiver)) {
        throw reader.fault("--receiver: height outside -10..100000 km");
      }
      o.receivers.push_back(p);
    } else if (a == "--from") o.from = reader.instant(a);
    else if (a == "--to") o.to = reader.instant(a);
    else if (a == "--every") {
      // Whole minutes only. Zero or a negative step is refused, and no largest step is set here.
      o.everyMinutes = reader.integer(a);
      if (o.everyMinutes < 1) throw reader.fault("--every needs at least 1 minute");
    } else if (a == "--min-elevation") {
      o.minElevation = reader.number(a);
      // Both ends are included, so 0 and 90 degrees are accepted.
      if (o.minElevation < 0.0 || o.minElevation > 90.0) throw reader.fault("--min-elevation lies in 0..90 degrees");
    } else if (a == "--top") {
      o.top = reader.number(a);
      // The bottom bound is excluded and the top included: a top equal to kFieldBottomHeight is
      // refused, one equal to kFieldTopHeight is accepted, and the negated test also refuses NaN.
      if (!(o.top > kFieldBottomHeight && o.top <= kFieldTopHeight)) throw reader.fault("--top lies in 85..20000 km");
    } else if (a == "--bottomside-ratio") o.bottomsideRatio = reader.positive(a);
    else if (a == "--orbit-offset") {
      o.orbitOffsetDays = reader.number(a);
      // Compared by absolute value, so the bound holds in both directions: -3661 gives 3661 > 3660
      // and is refused, and the negated test also refuses NaN.
      if (!(std::abs(o.orbitOffsetDays) <= kLargestOrbitOffset)) {
        throw reader.fault("--orbit-offset lies within -3660..3660 days");
      }
    } else if (a == "--in-box") o.inBox = true;
    else if (a == "--out") o.out = reader.value(a);
    else return false;
    return true;
  });
  // Help and version skip the checks for required options, so "vprf-stec --help" works on its own.
  if (command.help || command.version) return command;
  if (o.grids.empty()) throw reader.fault("at least one --grid STACK is required");
  if (o.sp3Files.empty()) throw reader.fault("at least one --sp3 FILE is required");
  if (o.receivers.empty()) throw reader.fault("at least one --receiver LAT LON HEIGHT_KM is required");
  // Checked only when both ends are given; if either one is missing, that end falls back to the
  // stacks' epochs.
  if (o.from && o.to && *o.from > *o.to) throw reader.fault("--from is after --to");
  return command;
}

}  // namespace vprf
