/*
 * Reads vprf-prep's command line into PrepOptions and holds its help text. parsePrepCommand walks
 * the arguments with an Arguments reader whose readOptions hands each option to a lambda. The
 * lambda stores values read by the reader's helpers (value, number, integer, instant), and
 * prepLayoutNamed and prepTimeInterpolationNamed turn words into settings. After the walk, help
 * and version return before any check. checkPrepOptions then validates the values, and an empty
 * models directory is replaced by the bundled one. parsePrepArguments and prepHelpText give the
 * same results as a plain struct and an owning string.
 */
#include "app/prep_command.hpp"

#include <utility>

namespace vprf {

// Printed by --help. Its option list matches what the lambda in parsePrepCommand accepts, so the
// two change together.
const std::string_view kPrepUsage = R"(usage: vprf-prep --ionex FILE [--ionex FILE ...] --giro FILE [--giro FILE ...] --out DIR [options]

Turns IONEX global ionosphere maps (vertical TEC) and ionosonde characteristics
exported from the GIRO Digital Ionogram DataBase into a working directory that
vprf runs as it is: the six model data files, VPRF.INI, VPRF.INP and the job
inputs. Details: docs/real-data.md.

  --ionex FILE        IONEX 1.0/1.1 file of 2-D TEC maps, plain, .gz or .Z;
                      consecutive files (days) of one product are merged
  --giro FILE         DIDBase text export of one station with foF2 and hmF2
                      (at least one); files of the same station are merged
  --out DIR           the working directory to write (new or empty)
  --layout maps       per epoch a TEC map tec/T<yyyyMMddhhmm>.dat and the
                      stations' records nearest the epoch; run mode 2 makes
                      the six maps of each epoch (default with 2+ stations)
  --layout series     per station all its records with TEC from the maps;
                      run mode 0 profiles each record (default with 1 station)
  --from YYYY-MM-DDTHH:MM, --to YYYY-MM-DDTHH:MM
                      first and last epoch (UTC; default: the maps' span)
  --every MINUTES     step of the epochs of layout maps (default 60)
  --box WEST EAST SOUTH NORTH
                      map box in degrees (default: around the stations)
  --nodes NX NY       fine (output) grid of the maps (default: five nodes per
                      map cell, at most 101 per axis)
  --soundings FILE... observations of electron density to compare with the
                      maps: ionPrf radio-occultation profiles (netCDF) or
                      CSV tables with the columns time (ISO 8601 UTC),
                      latitude, longitude, height (km), density (cm^-3);
                      plain, .gz or .Z; each epoch gets the points within
                      the window and the box as dmt/D<yyyyMMddhhmm>.dat,
                      and run mode 3 compares them with its maps (layout
                      maps only)
  --sounding-window MINUTES
                      points with epoch - MINUTES <= time < epoch + MINUTES
                      go to the epoch (default: half of --every)
  --time-interpolation rotated|linear|nearest
                      between map epochs: maps turned with the Earth, then
                      weighted in time (default); weighted only; nearest map
  --min-confidence CS records with an autoscaling confidence score below CS
                      are left out (default 70; manual scaling 999 and
                      unknown -1 are kept)
  --models DIR        directory of the six model data files (default: the
                      bundled SYNTHETIC set, with a warning)
  --indices FILE      the daily activity index file of the working directory
                      (VPRF.SFK) made from FILE, the Kp, ap, Ap, SN and F10.7
                      text file the geomagnetic services publish (one day a
                      line): ten times the three-hour Kp and the observed
                      F10.7, for the days of the epochs' span
  --force             replace an existing working directory DIR as a whole
  --help              this text
  --version           the version of vprf-prep

examples:
  vprf-prep --ionex CODG0740.17I --ionex CODG0750.17I \
            --giro RL052.txt --giro JR055.txt --giro PQ052.txt \
            --out work --from 2017-03-15T06:00 --to 2017-03-16T06:00 --every 60
  cd work && vprf                       # six maps per epoch in grd/

  vprf-prep --ionex CODG0740.17I --giro RL052.txt --giro JR055.txt --out occ \
            --soundings ionPrf_C006.2017.074.12.01.G28.nc radar.csv
  cd occ && vprf                        # soundings against the maps in dat/

  vprf-prep --ionex CODG0740.17I --giro RL052.txt --out chilton --layout series
  cd chilton && vprf                    # one line per record in ion/
)";

CommandLine<PrepOptions> parsePrepCommand(const std::vector<std::string>& arguments,
                                          const std::string& bundledModels) {
  CommandLine<PrepOptions> line;
  PrepOptions& o = line.options;
  Arguments reader("vprf-prep", arguments);
  reader.readOptions(line, [&](const std::string& a) {
    if (a == "--ionex") {
      // --ionex and --giro may repeat; each use appends one file in the order given.
      o.ionexFiles.push_back(reader.value(a));
    } else if (a == "--giro") {
      o.giroFiles.push_back(reader.value(a));
    } else if (a == "--soundings") {
      // The first file is taken as the option's value. valueFollows then collects further
      // arguments until the next one that reads as an option, so '--soundings a.nc b.csv --out w'
      // gives two files.
      o.soundingFiles.push_back(reader.value(a));
      // Every following argument that is no option is one more file.
      while (reader.valueFollows()) o.soundingFiles.push_back(reader.next());
    } else if (a == "--sounding-window") {
      // Read as a number rather than an integer, unlike --every.
      o.soundingWindowMinutes = reader.number(a);
    } else if (a == "--out") {
      o.outDir = reader.value(a);
    } else if (a == "--layout") {
      o.layout = prepLayoutNamed(reader.value(a));
    } else if (a == "--from") {
      // Each end is read as an instant on its own; this lambda checks no order between --from and
      // --to.
      o.from = reader.instant(a);
    } else if (a == "--to") {
      o.to = reader.instant(a);
    } else if (a == "--every") {
      o.everyMinutes = reader.integer(a);
    } else if (a == "--box") {
      // The four numbers are read in the order WEST EAST SOUTH NORTH and assigned to o.box
      // together, so a later --box replaces an earlier one as a whole.
      PrepBox box;
      box.west = reader.number(a);
      box.east = reader.number(a);
      box.south = reader.number(a);
      box.north = reader.number(a);
      o.box = box;
    } else if (a == "--nodes") {
      // Both counts are stored here without a range check, unlike vprf-cube's --nodes; their
      // checking is left to checkPrepOptions.
      o.fineNx = reader.integer(a);
      o.fineNy = reader.integer(a);
    } else if (a == "--time-interpolation") {
      o.timeInterpolation = prepTimeInterpolationNamed(reader.value(a));
    } else if (a == "--min-confidence") {
      o.minConfidence = reader.integer(a);
    } else if (a == "--models") {
      o.modelsDir = reader.value(a);
    } else if (a == "--indices") {
      o.indicesFile = reader.value(a);
    } else if (a == "--force") {
      o.force = true;
    } else {
      // Returning false hands the name back to readOptions as one this command does not take.
      return false;
    }
    return true;
  });
  // Help and version return before checkPrepOptions, so they need none of the other options.
  if (line.help || line.version) return line;
  // The checks of the values, with the library's callers (vprf.prepare).
  checkPrepOptions(o);
  // Tested after checkPrepOptions, so those checks see modelsDir empty when --models was not
  // given. modelsBundled records that the default was taken.
  if (o.modelsDir.empty()) {
    o.modelsDir = bundledModels;
    o.modelsBundled = true;
  }
  return line;
}

// Flattens the command line into PrepCommand as help, version and options, in that order, moving
// the options out of the local result.
PrepCommand parsePrepArguments(const std::vector<std::string>& arguments, const std::string& bundledModels) {
  CommandLine<PrepOptions> line = parsePrepCommand(arguments, bundledModels);
  return {line.help, line.version, std::move(line.options)};
}

// Copies the usage into an owning string.
std::string prepHelpText() { return std::string(kPrepUsage); }

}  // namespace vprf
