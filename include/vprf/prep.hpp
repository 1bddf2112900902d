#pragma once
// A working directory that vprf runs as it is, made from IONEX maps and GIRO
// ionosonde exports: the six model data files, VPRF.INI, VPRF.INP and either
// one TEC map and one station series per epoch (layout `maps`, run mode 2:
// station series straight to maps) or one station series per station with
// TEC from the maps (layout `series`, run mode 0: one output line per record).
// With observations of electron density (ionPrf profiles, CSV tables of
// points) the maps layout also gets one sounding file per epoch and run mode
// 3: the maps of each epoch are made and the observations compared with them.
#include <csignal>
#include <iosfwd>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vprf/errors.hpp>
#include <vprf/ionex.hpp>
#include <vprf/observations.hpp>

namespace vprf {

enum class PrepLayout { automatic, maps, series };

// A map box in degrees: longitudes west < east, latitudes south < north.
struct PrepBox {
  double west = 0.0, east = 0.0, south = 0.0, north = 0.0;
};

struct PrepOptions {
  std::vector<std::string> ionexFiles;  // at least one
  std::vector<std::string> giroFiles;   // at least one
  std::vector<std::string> soundingFiles;  // ionPrf or CSV observations; none: no soundings
  // A point goes to each epoch e with e - window <= time < e + window;
  // default half the epoch step (each point to the nearest epoch).
  std::optional<double> soundingWindowMinutes;
  std::string outDir;
  PrepLayout layout = PrepLayout::automatic;  // maps for two stations or more
  std::optional<double> from, to;             // seconds since 2000; default: the maps' span
  int everyMinutes = 60;                      // step of the epochs (layout maps)
  std::optional<PrepBox> box;                 // default: around the stations
  std::optional<int> fineNx, fineNy;          // default: five per coarse cell, at most 101
  TimeInterpolation timeInterpolation = TimeInterpolation::rotated;
  int minConfidence = 70;   // records scored below are left out (999 and -1 kept)
  std::string modelsDir;    // the six model data files
  bool modelsBundled = false;  // modelsDir is the bundled synthetic set
  // The public daily Kp/ap/Ap/SN/F10.7 text file whose days of the span make
  // the directory's VPRF.SFK in place of the model set's (empty: copied).
  std::string indicesFile;
  // Replace an existing non-empty outDir (one holding VPRF.INI) as a whole.
  bool force = false;
  // When set, the preparation stops as soon as it finds the value nonzero
  // (a signal handler sets it to the signal's number) and throws
  // PrepInterrupted; nothing is left of it.
  const volatile std::sig_atomic_t* stopSignal = nullptr;
};

// The preparation stopped on a signal (PrepOptions::stopSignal).
struct PrepInterrupted : std::runtime_error {
  explicit PrepInterrupted(int signal)
      : std::runtime_error("vprf-prep: stopped by signal " + std::to_string(signal) + "; nothing written"),
        signal(signal) {}
  int signal;
};

// What was read, left out and written.
struct PrepSummary {
  int stations = 0;
  long recordsRead = 0;
  long recordsUsed = 0;
  long withoutFoF2 = 0;
  long withoutHmF2 = 0;
  long belowConfidence = 0;
  long duplicateTimes = 0;
  long outsideTimeSpan = 0;  // before the first or after the last map, or outside --from/--to
  long missingTec = 0;       // records without TEC: from a 9999 node, off the maps, in a gap of the maps
  long notNearAnEpoch = 0;   // layout maps: kept records no epoch chose
  int epochsWritten = 0;
  int epochsLeftOut = 0;
  long nodesMissingTec = 0;  // TEC map nodes interpolated from a 9999 node
  // Written records and map epochs on dates the directory's VPRF.SFK does
  // not give: their fits take the activity indices as 0.
  long recordsOnMissingDates = 0;
  int epochsOnMissingDates = 0;
  std::vector<std::string> noDataFiles;
  // Observations (--soundings): read, left out by reason, written.
  long soundingPointsRead = 0;
  long soundingProfilesRead = 0;
  PointsLeftOut soundingsLeftOut;     // while reading
  long soundingsOutsideBox = 0;       // outside the map box
  long soundingsNearNoEpoch = 0;      // in the box, in no written epoch's window
  long soundingPointsWritten = 0;     // a point in two windows counts twice
  struct EpochSoundings {
    double epoch = 0.0;  // seconds since 2000
    long points = 0;
    long profiles = 0;
  };
  std::vector<EpochSoundings> soundingsPerEpoch;  // every epoch written
};

// An option value that no input could make valid (--from after --to, a box
// whose edges are out of order or off the globe, node counts outside
// 2..101): the command's message, an InputError like any other fault of the
// command's input, told apart for callers that answer a bad argument
// differently.
class PrepArgumentError : public InputError {
 public:
  using InputError::InputError;
};

// The layout named "maps" or "series", and the time interpolation named
// "rotated", "linear" or "nearest" (the values of --layout and
// --time-interpolation); any other name throws PrepArgumentError with the
// command's message.
PrepLayout prepLayoutNamed(std::string_view name);
TimeInterpolation prepTimeInterpolationNamed(std::string_view name);

// The checks the command makes of its options before anything is read: at
// least one IONEX and one GIRO file, an output directory, a step of at least
// 1 minute, a sounding window above 0 and only with soundings, soundings only
// in the maps layout. A failed check throws PrepArgumentError with the
// command's message.
void checkPrepOptions(const PrepOptions& options);

// Reads the files, writes the directory and returns the summary; progress
// and warning lines go to `progress` and `warnings`. Bad input, no station
// with data, a box outside the maps, an existing non-empty outDir without
// `force` throw InputError (PrepArgumentError for an impossible option
// value), a failed write OutputError, and outDir is left as it was: the
// files are written into a temporary directory beside it, which takes
// outDir's place in one step when complete.
PrepSummary prepareDirectory(const PrepOptions& options, std::ostream& progress,
                             std::ostream& warnings);

// The summary as the command prints it at the end.
std::string summaryText(const PrepSummary& summary, const PrepOptions& options);

// Deprecated: the command line belongs to the command vprf-prep; a program
// sets PrepOptions itself. What parsePrepArguments returns.
struct PrepCommand {
  bool help = false;
  bool version = false;
  PrepOptions options;
};

// Deprecated: reads vprf-prep's arguments (without the program name) as the
// command does; `bundledModels` is the directory of the bundled synthetic
// model set, used without --models. A malformed command line throws
// InputError "vprf-prep: what is wrong (vprf-prep --help lists the options)".
[[deprecated("set PrepOptions directly")]]
PrepCommand parsePrepArguments(const std::vector<std::string>& arguments,
                               const std::string& bundledModels);

// Deprecated: the text of vprf-prep --help.
[[deprecated("the help is the command's own: vprf-prep --help")]]
std::string prepHelpText();

}  // namespace vprf
