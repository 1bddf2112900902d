#include <vprf/prep.hpp>

#include <cmath>

#include "realdata/record_text.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

namespace {

constexpr std::string_view kSeeHelp = " (vprf-prep --help lists the options)";

InputError usage(const std::string& what) { return InputError("vprf-prep: " + what + std::string(kSeeHelp)); }

PrepArgumentError badValue(const std::string& what) {
  return PrepArgumentError("vprf-prep: " + what + std::string(kSeeHelp));
}

}  // namespace

PrepLayout prepLayoutNamed(std::string_view name) {
  if (name == "maps") return PrepLayout::maps;
  if (name == "series") return PrepLayout::series;
  throw badValue("--layout is maps or series, not '" + std::string(name) + "'");
}

TimeInterpolation prepTimeInterpolationNamed(std::string_view name) {
  TimeInterpolation method = TimeInterpolation::rotated;
  if (!parseTimeInterpolation(std::string(name), method)) {
    throw badValue("--time-interpolation is rotated, linear or nearest, not '" + std::string(name) + "'");
  }
  return method;
}

void checkPrepOptions(const PrepOptions& o) {
  if (o.everyMinutes < 1) throw badValue("--every needs at least 1 minute");
  if (o.soundingWindowMinutes && !(*o.soundingWindowMinutes > 0.0)) {
    throw badValue("--sounding-window needs more than 0 minutes");
  }
  if (o.ionexFiles.empty()) throw badValue("at least one --ionex FILE is required");
  if (o.outDir.empty()) throw badValue("--out DIR is required");
  if (o.giroFiles.empty()) throw badValue("at least one --giro FILE is required: TEC maps alone make no job for vprf");
  if (!o.soundingFiles.empty() && o.layout == PrepLayout::series) {
    throw badValue("--soundings needs the maps layout: the observations are compared with each epoch's maps");
  }
  if (o.soundingWindowMinutes && o.soundingFiles.empty()) throw badValue("--sounding-window without --soundings");
}

PrepCommand parsePrepArguments(const std::vector<std::string>& arguments,
                               const std::string& bundledModels) {
  PrepCommand command;
  PrepOptions& o = command.options;
  std::size_t k = 0;
  // The next argument, the value of `option`.
  const auto value = [&](const std::string& option) -> const std::string& {
    if (k + 1 >= arguments.size()) throw usage(option + " needs a value");
    return arguments[++k];
  };
  const auto number = [&](const std::string& option) {
    const std::string& text = value(option);
    const std::optional<double> v = parseReal(text);
    if (!v) throw usage(option + ": '" + text + "' is not a number");
    return *v;
  };
  const auto integer = [&](const std::string& option) {
    const std::string& text = value(option);
    const std::optional<int> v = parseInteger(text);
    if (!v) throw usage(option + ": '" + text + "' is not a whole number");
    return *v;
  };
  const auto instant = [&](const std::string& option) {
    const std::string& text = value(option);
    const std::optional<double> t = parseIsoMinute(text);
    if (!t) throw usage(option + ": '" + text + "' is not a UTC time YYYY-MM-DDTHH:MM");
    return *t;
  };
  for (; k < arguments.size(); ++k) {
    const std::string& a = arguments[k];
    if (a == "--help" || a == "-h") {
      command.help = true;
    } else if (a == "--version") {
      command.version = true;
    } else if (a == "--ionex") {
      o.ionexFiles.push_back(value(a));
    } else if (a == "--giro") {
      o.giroFiles.push_back(value(a));
    } else if (a == "--soundings") {
      o.soundingFiles.push_back(value(a));
      // Every following argument that is no option is one more file.
      while (k + 1 < arguments.size() && !(arguments[k + 1].size() > 1 && arguments[k + 1][0] == '-')) {
        o.soundingFiles.push_back(arguments[++k]);
      }
    } else if (a == "--sounding-window") {
      o.soundingWindowMinutes = number(a);
    } else if (a == "--out") {
      o.outDir = value(a);
    } else if (a == "--layout") {
      o.layout = prepLayoutNamed(value(a));
    } else if (a == "--from") {
      o.from = instant(a);
    } else if (a == "--to") {
      o.to = instant(a);
    } else if (a == "--every") {
      o.everyMinutes = integer(a);
    } else if (a == "--box") {
      PrepBox box;
      box.west = number(a);
      box.east = number(a);
      box.south = number(a);
      box.north = number(a);
      o.box = box;
    } else if (a == "--nodes") {
      o.fineNx = integer(a);
      o.fineNy = integer(a);
    } else if (a == "--time-interpolation") {
      o.timeInterpolation = prepTimeInterpolationNamed(value(a));
    } else if (a == "--min-confidence") {
      o.minConfidence = integer(a);
    } else if (a == "--models") {
      o.modelsDir = value(a);
    } else if (a == "--indices") {
      o.indicesFile = value(a);
    } else if (a == "--force") {
      o.force = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw usage("unknown option '" + a + "'");
    } else {
      throw usage("unexpected argument '" + a + "'");
    }
  }
  if (command.help || command.version) return command;
  checkPrepOptions(o);
  if (o.modelsDir.empty()) {
    o.modelsDir = bundledModels;
    o.modelsBundled = true;
  }
  return command;
}

std::string prepHelpText() {
  return R"(usage: vprf-prep --ionex FILE [--ionex FILE ...] --giro FILE [--giro FILE ...] --out DIR [options]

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
}

}  // namespace vprf
