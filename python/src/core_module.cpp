// vprf._core: the library's fits, densities, grid files and runs, and the
// real-data readers and the working-directory preparation, for Python.
// Arguments arrive already broadcast, converted and flattened by the pure
// Python layer (vprf/__init__.py); this layer copies them into the
// library's records, releases the interpreter lock while the library works
// and hands back numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <filesystem>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <vprf/errors.hpp>
#include <vprf/field.hpp>
#include <vprf/grid.hpp>
#include <vprf/models.hpp>
#include <vprf/observations.hpp>
#include <vprf/profile.hpp>
#include <vprf/realdata.hpp>
#include <vprf/run.hpp>

#include "program/job_files.hpp"
#include "common/calendar.hpp"
#include "common/run_config.hpp"
#include "common/version.hpp"
#include "field/sp3_file.hpp"
#include "realdata/utc_time.hpp"
#include "textio/fatal_error.hpp"
#include "textio/text_unit.hpp"

#ifndef VPRF_BUNDLED_MODELS_FROM_PACKAGE
#define VPRF_BUNDLED_MODELS_FROM_PACKAGE ""
#endif

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Ints = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;

// Raises ValueError, through pybind11's mapping of std::invalid_argument, unless the array is 1-D
// with exactly length values. A 0-d array, or a 2-D one whose total size matches, is refused too.
void requireLength(const py::array& array, py::ssize_t length, const char* name) {
  if (array.ndim() != 1 || array.shape(0) != length) {
    throw std::invalid_argument(std::string(name) + " must be 1-D with one value per record");
  }
}

// Starts from FitConfig's defaults and overrides only the keys present, so an empty dict gives the
// defaults. Each key is cast to its field's type. An unknown key raises ValueError, and the
// message lists the seven known ones.
vprf::FitConfig fitConfigFromDict(const py::dict& values) {
  vprf::FitConfig config;
  for (const auto& [key, value] : values) {
    // py::str accepts a key of any type, so a key such as 1 becomes '1' and ends in the
    // unknown-field error.
    const std::string name = py::str(key);
    if (name == "tecUnitFactor") config.tecUnitFactor = value.cast<double>();
    else if (name == "transitionHeightRatio") config.transitionHeightRatio = value.cast<double>();
    else if (name == "bottomsideRatio") config.bottomsideRatio = value.cast<double>();
    else if (name == "searchStep") config.searchStep = value.cast<double>();
    else if (name == "searchStepsMax") config.searchStepsMax = value.cast<std::int32_t>();
    else if (name == "searchRounds") config.searchRounds = value.cast<std::int32_t>();
    else if (name == "auxMode") config.auxMode = value.cast<std::int32_t>();
    else {
      throw std::invalid_argument(
          "unknown configuration field '" + name +
          "' (known: tecUnitFactor, transitionHeightRatio, bottomsideRatio, searchStep, "
          "searchStepsMax, searchRounds, auxMode)");
    }
  }
  return config;
}

// Holds the same seven fields fitConfigFromDict reads, so a dict from here can be passed back as
// configValues. The solver is not among them; it has its own property.
py::dict fitConfigToDict(const vprf::FitConfig& c) {
  py::dict d;
  d["tecUnitFactor"] = c.tecUnitFactor;
  d["transitionHeightRatio"] = c.transitionHeightRatio;
  d["bottomsideRatio"] = c.bottomsideRatio;
  d["searchStep"] = c.searchStep;
  d["searchStepsMax"] = c.searchStepsMax;
  d["searchRounds"] = c.searchRounds;
  d["auxMode"] = c.auxMode;
  return d;
}

// The search default is kept only on a successful parse. A name parseSolver rejects raises
// ValueError.
vprf::Solver solverNamed(const std::string& name) {
  vprf::Solver solver = vprf::Solver::search;
  if (!vprf::parseSolver(name, solver)) {
    throw std::invalid_argument("solver must be 'search' or 'root', not '" + name + "'");
  }
  return solver;
}

// There are two paths. With a configFile, the library reads the fit configuration from that file,
// and the solver is applied afterwards with withSolver. Otherwise configValues, a dict or None,
// builds the FitConfig, and the solver is set in it directly. configValues is ignored whenever
// configFile is given.
vprf::Models loadModels(const std::string& directory, const py::object& configFile,
                        const py::object& configValues, const std::string& solverName) {
  const vprf::Solver solver = solverNamed(solverName);
  if (!configFile.is_none()) {
    // Converted while the lock is still held, because the release below needs all Python work to
    // be done first.
    const std::string file = py::str(configFile);
    // The release covers the rest of the branch, return included, so the model load runs without
    // the lock.
    py::gil_scoped_release unlocked;
    return vprf::Models::load(directory, std::filesystem::path(file)).withSolver(solver);
  }
  vprf::FitConfig config =
      configValues.is_none() ? vprf::FitConfig{} : fitConfigFromDict(configValues.cast<py::dict>());
  config.solver = solver;
  py::gil_scoped_release unlocked;
  return vprf::Models::load(directory, config);
}

// One column of the results as a new array.
template <class T, class Field>
py::array_t<T> column(const std::vector<vprf::FitResult>& results, Field field) {
  // Reads each result's member through the pointer to member and casts it to T. For example,
  // column<bool>(results, &R::converged) gives a numpy bool array.
  py::array_t<T> out(static_cast<py::ssize_t>(results.size()));
  T* data = out.mutable_data();
  for (std::size_t k = 0; k < results.size(); ++k) data[k] = static_cast<T>(results[k].*field);
  return out;
}

// Raised out of the library's fit when the interpreter has an exception
// pending (a signal handler's, such as KeyboardInterrupt, or the progress
// callback's); the fit's threads have all ended by then.
struct PythonErrorPending {};

// Copies the flattened per-record arrays into StationRecords, runs the library's fit with the lock
// released, and returns one column per result field. Every array must have year's length n.
// magneticLatitude may be None, and the per-call solver, when given, overrides the loaded one.
py::dict fit(const vprf::Models& models, const Ints& year, const Ints& month, const Ints& day,
             const Ints& hour, const Ints& minute, const Doubles& latitude,
             const Doubles& longitude, const Doubles& foF2, const Doubles& hmF2, const Doubles& tec,
             const py::object& magneticLatitude, std::size_t workers, const py::object& solver,
             const py::object& progress) {
  const py::ssize_t n = year.size();
  for (const auto& [array, name] :
       {std::pair<const py::array&, const char*>{year, "year"}, {month, "month"}, {day, "day"},
        {hour, "hour"}, {minute, "minute"}, {latitude, "latitude"}, {longitude, "longitude"},
        {foF2, "foF2"}, {hmF2, "hmF2"}, {tec, "tec"}}) {
    requireLength(array, n, name);
  }
  // Stays empty when None. It is read only under the same is_none test, so otherwise
  // r.magneticLatitude keeps its default.
  Doubles magnetic;
  if (!magneticLatitude.is_none()) {
    magnetic = magneticLatitude.cast<Doubles>();
    requireLength(magnetic, n, "magnetic_latitude");
  }
  std::vector<vprf::StationRecord> records(static_cast<std::size_t>(n));
  for (py::ssize_t k = 0; k < n; ++k) {
    vprf::StationRecord& r = records[static_cast<std::size_t>(k)];
    // All reads from Python arrays happen here, with the lock held, before the fit starts.
    r.year = year.at(k);
    r.month = month.at(k);
    r.day = day.at(k);
    r.hour = hour.at(k);
    r.minute = minute.at(k);
    r.latitude = latitude.at(k);
    r.longitude = longitude.at(k);
    r.foF2 = foF2.at(k);
    r.hmF2 = hmF2.at(k);
    r.tec = tec.at(k);
    if (!magneticLatitude.is_none()) r.magneticLatitude = magnetic.at(k);
  }
  // withSolver is called on the const Models, so the loaded object passed in keeps its solver.
  // Only this call's copy changes.
  const vprf::Models fitting =
      solver.is_none() ? models : models.withSolver(solverNamed(solver.cast<std::string>()));
  // Between chunks: signals first (Ctrl-C), then the progress callback.
  const auto betweenChunks = [&progress](std::size_t fitted) {
    // The fit calls this between chunks with the lock released, so the lock must be retaken before
    // any Python call.
    const py::gil_scoped_acquire locked;
    // PyErr_CheckSignals runs pending Python signal handlers. A nonzero result means one raised,
    // for example KeyboardInterrupt for Ctrl-C, and that error stays set in the interpreter.
    if (PyErr_CheckSignals() != 0) throw PythonErrorPending{};
    if (progress.is_none()) return;
    try {
      // The callback gets the number of records fitted so far.
      progress(fitted);
    } catch (py::error_already_set& error) {
      // restore puts the Python error back as pending. The C++ exception carries nothing, and the
      // error is fetched again after the fit unwinds.
      error.restore();
      throw PythonErrorPending{};
    }
  };
  // Sized up front so the library writes each result in place, at the same index as its record.
  std::vector<vprf::FitResult> results(records.size());
  try {
    // The release sits inside the try, so the lock is held again when the catch runs.
    // py::error_already_set needs the lock to fetch the pending error.
    py::gil_scoped_release unlocked;
    fitting.fit(records, results, workers, betweenChunks);
  } catch (const PythonErrorPending&) {
    // Fetches the error that betweenChunks left pending, so Python sees the original exception,
    // such as KeyboardInterrupt or the one the progress callback raised.
    throw py::error_already_set();
  }
  using R = vprf::FitResult;
  py::dict d;
  // Keys keep the library's capitals where Python reads them that way: Hs, Hp, TEC, TEC_model.
  d["Hs"] = column<double>(results, &R::hs);
  d["tH"] = column<double>(results, &R::tH);
  d["nT"] = column<double>(results, &R::nT);
  d["Hp"] = column<double>(results, &R::hp);
  d["misfit"] = column<double>(results, &R::misfit);
  d["status"] = column<std::int32_t>(results, &R::status);
  d["ut"] = column<double>(results, &R::ut);
  d["foF2"] = column<double>(results, &R::foF2);
  d["hmF2"] = column<double>(results, &R::hmF2);
  d["magnetic_latitude"] = column<double>(results, &R::magneticLatitude);
  d["longitude"] = column<double>(results, &R::longitude);
  d["TEC"] = column<double>(results, &R::tec);
  d["TEC_model"] = column<double>(results, &R::tecModel);
  d["converged"] = column<bool>(results, &R::converged);
  d["indices_missing"] = column<bool>(results, &R::indicesMissing);
  // flags is a uint32 bit set whose bits are listed, with names and meanings, by fit_flag_names.
  d["flags"] = column<std::uint32_t>(results, &R::flags);
  return d;
}

// Densities of n profiles at one shared set of heights. n comes from foF2, and each row of the n
// by count result is one profile.
py::array_t<double> density(const Doubles& heights, const Doubles& foF2, const Doubles& hmF2,
                            const Doubles& hs, const Doubles& tH, const Doubles& hp,
                            double bottomsideRatio) {
  // heights may have any length, including 0, which gives an n by 0 array. Only the profile
  // parameters are tied to n.
  if (heights.ndim() != 1) throw std::invalid_argument("heights must be 1-D");
  const py::ssize_t n = foF2.size();
  for (const auto& [array, name] :
       {std::pair<const py::array&, const char*>{foF2, "foF2"}, {hmF2, "hmF2"}, {hs, "hs"},
        {tH, "tH"}, {hp, "hp"}}) {
    requireLength(array, n, name);
  }
  const py::ssize_t count = heights.shape(0);
  // Row-major, so profile k writes the count values starting at data + k * count. For example, n =
  // 3 and count = 4 put row 2 at offset 8.
  py::array_t<double> out({n, count});
  const double* h = heights.data();
  double* data = out.mutable_data();
  const double *f = foF2.data(), *m = hmF2.data(), *s = hs.data(), *t = tH.data(), *p = hp.data();
  {
    // Every pointer was taken before the release, so the loop reads and writes only raw buffers.
    py::gil_scoped_release unlocked;
    const std::span<const double> at(h, static_cast<std::size_t>(count));
    for (py::ssize_t k = 0; k < n; ++k) {
      vprf::density({f[k], m[k], s[k], t[k], p[k]}, bottomsideRatio, at,
                    std::span<double>(data + k * count, static_cast<std::size_t>(count)));
    }
  }
  return out;
}

// The grid file's layers with its axes as the reader names them: the
// decimal nodes between the header's first and last node (vprf::decimalAxis).
py::tuple readGrid(const std::string& path) {
  // The file is read and both axes computed with the lock released. The Python arrays are built
  // after the lock is back.
  vprf::Grid grid;
  std::vector<double> lon, lat;
  {
    py::gil_scoped_release unlocked;
    grid = vprf::readGridFile(path);
    // decimalAxis is given the header's first and last node and the number of nodes. The axes
    // returned are the ones it builds, not grid.lon and grid.lat themselves.
    lon = vprf::decimalAxis(grid.lonFirst, grid.lonLast, grid.lon.size());
    lat = vprf::decimalAxis(grid.latFirst, grid.latLast, grid.lat.size());
  }
  const py::ssize_t nx = static_cast<py::ssize_t>(grid.lon.size());
  const py::ssize_t ny = static_cast<py::ssize_t>(grid.lat.size());
  py::list layers;
  for (const std::vector<double>& values : grid.layers) {
    // Each layer becomes a (ny, nx) array, with latitude on rows and longitude on columns, filled
    // in the stored order.
    py::array_t<double> layer({ny, nx});
    std::copy(values.begin(), values.end(), layer.mutable_data());
    layers.append(layer);
  }
  // This array_t constructor copies from the pointer, which is needed because lon and lat are
  // local vectors that end with this function.
  return py::make_tuple(py::array_t<double>(nx, lon.data()), py::array_t<double>(ny, lat.data()), layers);
}

// A grid of 1-D axes and 2-D layers [lat, lon].
vprf::Grid gridFromArrays(const Doubles& lon, const Doubles& lat, const py::list& layers) {
  // Only the dimensions are checked: the axes must be 1-D, and every layer must match their
  // lengths. The axis values themselves are taken as given.
  if (lon.ndim() != 1 || lat.ndim() != 1) throw std::invalid_argument("lon and lat must be 1-D");
  vprf::Grid grid;
  grid.lon.assign(lon.data(), lon.data() + lon.size());
  grid.lat.assign(lat.data(), lat.data() + lat.size());
  for (const py::handle& item : layers) {
    const Doubles layer = item.cast<Doubles>();
    // For example, 3 latitudes and 4 longitudes need every layer to be 3 by 4. A 4 by 3 layer
    // raises ValueError.
    if (layer.ndim() != 2 || layer.shape(0) != lat.size() || layer.shape(1) != lon.size()) {
      throw std::invalid_argument("each layer must have the shape (len(lat), len(lon))");
    }
    // Doubles forces a C-contiguous cast, so layer.data() spans the values row by row in [lat,
    // lon] order.
    grid.layers.emplace_back(layer.data(), layer.data() + layer.size());
  }
  return grid;
}

// Rows in the program's default layout, or in the configuration file's
// notation when rowFormat is given.
void writeGrid(const std::string& path, const Doubles& lon, const Doubles& lat,
               const py::list& layers, const std::optional<std::string>& rowFormat) {
  // The Grid is built while the lock is held, because building it reads Python objects. The lock
  // is released only for the file write.
  const vprf::Grid grid = gridFromArrays(lon, lat, layers);
  py::gil_scoped_release unlocked;
  // With a row format, rows use the configuration file's notation; without one, the library's
  // default layout.
  if (rowFormat) {
    vprf::writeGridFile(path, grid, *rowFormat);
  } else {
    vprf::writeGridFile(path, grid);
  }
}

// Runs the batch program on a directory and returns its exit status with the console and error
// text. Both texts are returned as bytes, so no decoding is attempted.
py::tuple run(const std::string& directory) {
  std::string console, errors;
  int status = 0;
  {
    py::gil_scoped_release unlocked;
    // Both callbacks run while the lock is released and only append to C++ strings, in the order
    // the run emits text.
    status = vprf::runDirectory(
        directory, [&](std::string_view text) { console.append(text); },
        [&](std::string_view text) { errors.append(text); });
  }
  return py::make_tuple(status, py::bytes(console), py::bytes(errors));
}

// IONEX files read and merged on one time line. Returns the maps (kept in
// C++ for interpolation) and the readers' warnings.
py::tuple readIonex(const std::vector<std::string>& names) {
  // A shared_ptr to match TecMaps' holder, so Python keeps the merged maps alive for interpolate
  // and tec.
  auto maps = std::make_shared<vprf::TecMaps>();
  std::vector<std::string> warnings;
  {
    // Reading and merging run with the lock released. Warnings are gathered file by file, in the
    // order of names, and become Python strings only after the lock is back.
    py::gil_scoped_release unlocked;
    std::vector<vprf::IonexFile> files;
    for (const std::string& name : names) {
      files.push_back(vprf::readIonex(name));
      for (const std::string& warning : files.back().warnings) warnings.push_back(warning);
    }
    *maps = vprf::mergeIonex(std::move(files));
  }
  return py::make_tuple(maps, warnings);
}

// The maps' TEC as [map, row, column] in the file's order, NaN = no value.
py::array_t<double> tecValues(const vprf::TecMaps& maps) {
  const py::ssize_t rows = maps.grid.latCount, columns = maps.grid.lonCount;
  // The shape is [maps, latCount, lonCount]. std::copy returns the end of what it wrote, so each
  // map follows the one before.
  py::array_t<double> out({static_cast<py::ssize_t>(maps.maps.size()), rows, columns});
  double* data = out.mutable_data();
  for (const vprf::IonexMap& map : maps.maps) data = std::copy(map.tec.begin(), map.tec.end(), data);
  return out;
}

// TEC at places and instants (seconds since 2000) and the status of each
// value (vprf::TecStatus as an integer).
py::tuple interpolate(const vprf::TecMaps& maps, const Doubles& latitude, const Doubles& longitude,
                      const Doubles& time, const std::string& methodName) {
  vprf::TimeInterpolation method;
  // method is set only on a successful parse. Any other name raises ValueError.
  if (!vprf::parseTimeInterpolation(methodName, method)) {
    throw std::invalid_argument("time_interpolation is rotated, linear or nearest, not '" +
                                methodName + "'");
  }
  // latitude's length sets n, and longitude and time must match it. Each point is then
  // interpolated on its own, its status stored at the same index as its value.
  const py::ssize_t n = latitude.size();
  requireLength(latitude, n, "latitude");
  requireLength(longitude, n, "longitude");
  requireLength(time, n, "time");
  py::array_t<double> tec(n);
  py::array_t<std::int32_t> status(n);
  const double *lat = latitude.data(), *lon = longitude.data(), *t = time.data();
  double* value = tec.mutable_data();
  std::int32_t* code = status.mutable_data();
  {
    py::gil_scoped_release unlocked;
    for (py::ssize_t k = 0; k < n; ++k) {
      const vprf::TecValue v = vprf::interpolateTec(maps, lat[k], lon[k], t[k], method);
      value[k] = v.tec;
      code[k] = static_cast<std::int32_t>(v.status);
    }
  }
  return py::make_tuple(tec, status);
}

// Unpacks a GIRO export into one array per field, in record order, with the station's details and
// the reader's counters. The key "cs" carries the records' confidence.
py::dict readGiro(const std::string& name) {
  vprf::GiroFile file;
  {
    py::gil_scoped_release unlocked;
    file = vprf::readGiro(name);
  }
  const py::ssize_t n = static_cast<py::ssize_t>(file.records.size());
  py::array_t<double> time(n), foF2(n), hmF2(n);
  py::array_t<std::int32_t> confidence(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const vprf::GiroRecord& r = file.records[static_cast<std::size_t>(k)];
    time.mutable_at(k) = r.time;
    confidence.mutable_at(k) = r.confidence;
    foF2.mutable_at(k) = r.foF2;
    hmF2.mutable_at(k) = r.hmF2;
  }
  py::dict d;
  d["name"] = file.station.name;
  d["code"] = file.station.code;
  d["latitude"] = file.station.latitude;
  d["longitude"] = file.station.longitude;
  d["time"] = time;
  d["cs"] = confidence;
  d["foF2"] = foF2;
  d["hmF2"] = hmF2;
  d["duplicates"] = file.duplicates;
  d["no_data"] = file.noData;
  d["no_data_reason"] = file.noDataReason;
  return d;
}

// The left-out counts of observations by reason, as the summary names them.
py::dict leftOutCounts(const vprf::PointsLeftOut& out) {
  py::dict d;
  d["missing"] = out.missing;
  d["off_the_globe"] = out.offTheGlobe;
  d["density_not_positive"] = out.densityNotPositive;
  d["density_too_large"] = out.densityTooLarge;
  d["height_outside"] = out.heightOutside;
  return d;
}

// Reads observation points into parallel arrays. profile is each point's int32 profile number, and
// the left-out counts come through leftOutCounts.
py::dict readObservations(const std::string& name) {
  vprf::ObservationFile file;
  {
    py::gil_scoped_release unlocked;
    file = vprf::readObservations(name);
  }
  const py::ssize_t n = static_cast<py::ssize_t>(file.points.size());
  py::array_t<double> time(n), latitude(n), longitude(n), height(n), density(n);
  py::array_t<std::int32_t> profile(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const vprf::ObservedPoint& p = file.points[static_cast<std::size_t>(k)];
    time.mutable_at(k) = p.time;
    latitude.mutable_at(k) = p.latitude;
    longitude.mutable_at(k) = p.longitude;
    height.mutable_at(k) = p.height;
    density.mutable_at(k) = p.density;
    profile.mutable_at(k) = p.profile;
  }
  py::dict d;
  d["time"] = time;
  d["latitude"] = latitude;
  d["longitude"] = longitude;
  d["height"] = height;
  d["density"] = density;
  d["profile"] = profile;
  d["profiles"] = file.profiles;
  d["points_read"] = file.pointsRead;
  d["left_out"] = leftOutCounts(file.leftOut);
  return d;
}

// A working directory from vprf-prep's arguments, by the command's own
// parser and preparation: a malformed argument list or an impossible option
// value raises ValueError with the command's message.
py::dict prepare(const std::vector<std::string>& arguments, const std::string& bundledModels) {
  // Only vprf::InputError is turned into ValueError here. Any other exception from parsing goes on
  // to the module's translators.
  vprf::PrepCommand command;
  try {
    command = vprf::parsePrepArguments(arguments, bundledModels);
  } catch (const vprf::InputError& fault) {
    throw std::invalid_argument(fault.what());
  }
  // Progress and warning text are collected in memory and returned in the dict, not printed.
  std::ostringstream progress, warnings;
  vprf::PrepSummary s;
  // The release sits inside the try, so the catch runs with the lock held again. A
  // PrepArgumentError from preparation becomes ValueError. Other exceptions pass through to the
  // translators.
  try {
    py::gil_scoped_release unlocked;
    s = vprf::prepareDirectory(command.options, progress, warnings);
  } catch (const vprf::PrepArgumentError& fault) {
    throw std::invalid_argument(fault.what());
  }
  py::dict d;
  d["stations"] = s.stations;
  d["records_read"] = s.recordsRead;
  d["records_used"] = s.recordsUsed;
  d["without_foF2"] = s.withoutFoF2;
  d["without_hmF2"] = s.withoutHmF2;
  d["below_confidence"] = s.belowConfidence;
  d["duplicate_times"] = s.duplicateTimes;
  d["outside_time_span"] = s.outsideTimeSpan;
  d["missing_tec"] = s.missingTec;
  d["not_near_an_epoch"] = s.notNearAnEpoch;
  d["epochs_written"] = s.epochsWritten;
  d["epochs_left_out"] = s.epochsLeftOut;
  d["nodes_missing_tec"] = s.nodesMissingTec;
  d["records_on_missing_dates"] = s.recordsOnMissingDates;
  d["epochs_on_missing_dates"] = s.epochsOnMissingDates;
  d["no_data_files"] = s.noDataFiles;
  py::dict soundings;
  // soundings stays an empty dict unless sounding files were given, so Python can tell "none asked
  // for" from zero counts.
  if (!command.options.soundingFiles.empty()) {
    // Starts from the observation left-out reasons and adds the two reasons specific to soundings.
    py::dict leftOut = leftOutCounts(s.soundingsLeftOut);
    leftOut["outside_box"] = s.soundingsOutsideBox;
    leftOut["near_no_epoch"] = s.soundingsNearNoEpoch;
    py::list epochs;
    for (const vprf::PrepSummary::EpochSoundings& e : s.soundingsPerEpoch) {
      // One (epoch, points, profiles) tuple per entry, in the summary's order.
      epochs.append(py::make_tuple(e.epoch, e.points, e.profiles));
    }
    soundings["points_read"] = s.soundingPointsRead;
    soundings["profiles_read"] = s.soundingProfilesRead;
    soundings["points_written"] = s.soundingPointsWritten;
    soundings["left_out"] = leftOut;
    soundings["per_epoch"] = epochs;
  }
  d["soundings"] = soundings;
  // The summary text is built by the library from the counts and the options, so it agrees with
  // the numbers above.
  d["text"] = vprf::summaryText(s, command.options);
  d["progress"] = progress.str();
  d["messages"] = warnings.str();
  return d;
}

// A view over a C-contiguous array's buffer. It stays valid while the array lives, which lets the
// blocked work below read it with the lock released.
std::span<const double> spanOf(const Doubles& a) { return {a.data(), static_cast<std::size_t>(a.size())}; }

// TEC results as arrays: total, part above 1000 km, reason.
py::tuple tecArrays(const std::vector<vprf::Tec>& tec) {
  // Returns three parallel arrays. The reason code is stored as int32, and tec_reason turns a code
  // back into text.
  const py::ssize_t n = static_cast<py::ssize_t>(tec.size());
  py::array_t<double> total(n), above(n);
  py::array_t<std::int32_t> reason(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const vprf::Tec& t = tec[static_cast<std::size_t>(k)];
    total.mutable_at(k) = t.total;
    above.mutable_at(k) = t.above1000km;
    reason.mutable_at(k) = static_cast<std::int32_t>(t.reason);
  }
  return py::make_tuple(total, above, reason);
}

// Rays from flattened receiver arrays and either azimuth and elevation or
// satellites (n x 3, ECEF metres), at the times.
std::vector<vprf::Ray> raysOf(const Doubles& latitude, const Doubles& longitude, const Doubles& height,
                              const py::object& azimuth, const py::object& elevation, const py::object& satellite,
                              const Doubles& time) {
  // latitude sets the number of rays n, and the receiver arrays and time must match it. With
  // satellite None, azimuth and elevation are cast and checked. With satellite given, they are
  // never read.
  const py::ssize_t n = latitude.size();
  requireLength(longitude, n, "receiver_longitude");
  requireLength(height, n, "receiver_height");
  requireLength(time, n, "time");
  std::vector<vprf::Ray> rays(static_cast<std::size_t>(n));
  Doubles az, el, sat;
  if (satellite.is_none()) {
    az = azimuth.cast<Doubles>();
    el = elevation.cast<Doubles>();
    requireLength(az, n, "azimuth");
    requireLength(el, n, "elevation");
  } else {
    sat = satellite.cast<Doubles>();
    // For example, 5 rays need a satellite array of shape (5, 3), with x, y and z in metres.
    if (sat.ndim() != 2 || sat.shape(0) != n || sat.shape(1) != 3) {
      throw std::invalid_argument("satellite must be (rays, 3)");
    }
  }
  for (py::ssize_t k = 0; k < n; ++k) {
    vprf::Ray& r = rays[static_cast<std::size_t>(k)];
    r.latitude = latitude.at(k);
    r.longitude = longitude.at(k);
    r.height = height.at(k);
    r.time = time.at(k);
    if (satellite.is_none()) {
      r.azimuth = az.at(k);
      r.elevation = el.at(k);
    } else {
      // toSatellite marks a ray aimed at an ECEF point. Its azimuth and elevation fields are left
      // as constructed.
      r.toSatellite = true;
      r.satellite = {sat.at(k, 0), sat.at(k, 1), sat.at(k, 2)};
    }
  }
  return rays;
}

// Returns five arrays: tecArrays' total, above-1000-km and reason, then the azimuth and elevation
// carried in each result.
py::tuple slantArrays(const std::vector<vprf::SlantTec>& results) {
  std::vector<vprf::Tec> tec;
  const py::ssize_t n = static_cast<py::ssize_t>(results.size());
  py::array_t<double> azimuth(n), elevation(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    const vprf::SlantTec& r = results[static_cast<std::size_t>(k)];
    tec.push_back(r.tec);
    azimuth.mutable_at(k) = r.azimuth;
    elevation.mutable_at(k) = r.elevation;
  }
  const py::tuple arrays = tecArrays(tec);
  return py::make_tuple(arrays[0], arrays[1], arrays[2], azimuth, elevation);
}

// Runs work(first, last) over 0..n in blocks with the interpreter free and
// checks for a signal between blocks: Ctrl-C (KeyboardInterrupt) ends a long
// call after the block at hand instead of after the whole of it. Every point
// is computed alone, so the blocks give the bits of one call.
template <class Work>
void interruptibly(std::size_t n, std::size_t block, const Work& work) {
  // For example, n = 150000 with a block of 65536 gives [0, 65536), [65536, 131072) and [131072,
  // 150000). When n is 0, no block runs.
  for (std::size_t first = 0; first < n; first += block) {
    const std::size_t last = std::min(n, first + block);
    {
      py::gil_scoped_release unlocked;
      work(first, last);
    }
    // The lock is back at this point, which the signal check needs. Blocks already done keep their
    // results, but the call raises the pending error, for example KeyboardInterrupt.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
}

// Points of a block between checks for a signal: densities and vertical TEC
// take microseconds each, a line of sight up to a millisecond.
constexpr std::size_t kPointsPerCheck = std::size_t{1} << 16;
// 1 << 16 is 65536 points and 1 << 12 is 4096 rays, so each signal check comes after a block of
// similar running time.
constexpr std::size_t kRaysPerCheck = std::size_t{1} << 12;

// The field of one stack or of a series behind one set of bindings: `time`
// is ignored by a single stack.
struct PyField {
  // The factory functions below set exactly one of single and series. Each method uses single when
  // it is set and series otherwise.
  std::optional<vprf::Field> single;
  std::optional<vprf::FieldSeries> series;

  // Density at each point. n comes from latitude, and all four arrays must match it, time
  // included, even though a single stack ignores time.
  py::array_t<double> density(const Doubles& latitude, const Doubles& longitude, const Doubles& height,
                              const Doubles& time, std::size_t workers) const {
    const py::ssize_t n = latitude.size();
    requireLength(longitude, n, "longitude");
    requireLength(height, n, "height");
    requireLength(time, n, "time");
    py::array_t<double> out(n);
    const std::span<double> values(out.mutable_data(), static_cast<std::size_t>(n));
    interruptibly(values.size(), kPointsPerCheck, [&](std::size_t first, std::size_t last) {
      // part cuts the block's slice out of an input array, so the library sees only first to last
      // and writes into the matching slice of out.
      const auto part = [&](const Doubles& a) { return spanOf(a).subspan(first, last - first); };
      const std::span<double> into = values.subspan(first, last - first);
      if (single) single->density(part(latitude), part(longitude), part(height), into, workers);
      else series->density(part(latitude), part(longitude), part(height), part(time), into, workers);
    });
    return out;
  }

  // Vertical TEC between bottom and top at each point, computed point by point within each block,
  // then returned as tecArrays' three arrays.
  py::tuple verticalTec(const Doubles& latitude, const Doubles& longitude, const Doubles& time, double bottom,
                        double top) const {
    const py::ssize_t n = latitude.size();
    requireLength(longitude, n, "longitude");
    requireLength(time, n, "time");
    std::vector<vprf::Tec> tec(static_cast<std::size_t>(n));
    interruptibly(tec.size(), kPointsPerCheck, [&](std::size_t first, std::size_t last) {
      for (std::size_t k = first; k < last; ++k) {
        const py::ssize_t at = static_cast<py::ssize_t>(k);
        tec[k] = single ? single->verticalTec(latitude.at(at), longitude.at(at), bottom, top)
                        : series->verticalTec(latitude.at(at), longitude.at(at), time.at(at), bottom, top);
      }
    });
    return tecArrays(tec);
  }

  py::tuple slantTec(const Doubles& latitude, const Doubles& longitude, const Doubles& height,
                     const py::object& azimuth, const py::object& elevation, const py::object& satellite,
                     const Doubles& time, double top, std::size_t workers) const {
    // The rays are built and checked while the lock is held, before any block runs.
    const std::vector<vprf::Ray> rays = raysOf(latitude, longitude, height, azimuth, elevation, satellite, time);
    std::vector<vprf::SlantTec> results(rays.size());
    // Blocks of 4096 rays, since one line of sight costs far more than a point.
    interruptibly(rays.size(), kRaysPerCheck, [&](std::size_t first, std::size_t last) {
      const std::span<const vprf::Ray> part = std::span<const vprf::Ray>(rays).subspan(first, last - first);
      const std::span<vprf::SlantTec> into = std::span<vprf::SlantTec>(results).subspan(first, last - first);
      if (single) single->slantTec(part, into, top, workers);
      else series->slantTec(part, into, top, workers);
    });
    return slantArrays(results);
  }

  py::array_t<double> cube(double time, const Doubles& heights, const Doubles& latitudes, const Doubles& longitudes,
                           std::size_t workers) const {
    // The output shape is (heights, latitudes, longitudes), row-major, so each height owns one
    // contiguous slice of latitudes × longitudes values.
    py::array_t<double> out({heights.size(), latitudes.size(), longitudes.size()});
    const std::span<double> values(out.mutable_data(), static_cast<std::size_t>(out.size()));
    // Height slices, as many as make a block of points.
    const std::size_t slice = static_cast<std::size_t>(latitudes.size() * longitudes.size());
    // For example, 181 latitudes by 360 longitudes give slice = 65160 and one height per block,
    // while 10 by 10 gives 655 heights per block. The inner max keeps an empty latitude or
    // longitude axis from dividing by zero.
    const std::size_t perBlock = std::max<std::size_t>(1, kPointsPerCheck / std::max<std::size_t>(1, slice));
    interruptibly(static_cast<std::size_t>(heights.size()), perBlock, [&](std::size_t first, std::size_t last) {
      const std::span<const double> part = spanOf(heights).subspan(first, last - first);
      // The slice starts at first * slice, because heights before first fill that many values.
      const std::span<double> into = values.subspan(first * slice, (last - first) * slice);
      if (single) single->cube(part, spanOf(latitudes), spanOf(longitudes), into, workers);
      else series->cube(time, part, spanOf(latitudes), spanOf(longitudes), into, workers);
    });
    return out;
  }
};

// The field of a stack on the reader's nodes; the epoch given (not NaN)
// replaces the one of the file's name.
PyField fieldFromFile(const std::string& path, double bottomsideRatio, double epoch) {
  // The lock is released for the whole read. pybind11 converts the returned PyField only after the
  // function has returned and the lock is back.
  py::gil_scoped_release unlocked;
  vprf::Field field = vprf::Field::read(path, bottomsideRatio);
  // A NaN epoch keeps the one taken from the file's name. Any other value rebuilds the field from
  // the same stack with that epoch.
  if (!std::isnan(epoch)) field = vprf::Field(field.stack(), bottomsideRatio, epoch);
  return PyField{std::move(field), std::nullopt};
}

PyField fieldFromStack(const Doubles& x, const Doubles& y, const py::list& layers, double bottomsideRatio,
                       double epoch) {
  // gridFromArrays checks the shapes. The field gets the epoch exactly as given, NaN included.
  return PyField{vprf::Field(gridFromArrays(x, y, layers), bottomsideRatio, epoch), std::nullopt};
}

// A series can be built only from single-stack fields. A field that is itself a series raises
// ValueError. The singles are copied into the vector the series is built from.
PyField fieldSeries(const std::vector<PyField>& fields) {
  std::vector<vprf::Field> singles;
  for (const PyField& field : fields) {
    if (!field.single) throw std::invalid_argument("a series is made of the fields of single stacks");
    singles.push_back(*field.single);
  }
  return PyField{std::nullopt, vprf::FieldSeries(singles)};
}

// SP3 files read and merged.
std::shared_ptr<vprf::Orbits> readSp3(const std::vector<std::string>& names) {
  // Files are read in the order of names and merged once. The shared_ptr matches the Orbits
  // holder.
  py::gil_scoped_release unlocked;
  std::vector<vprf::Orbits> files;
  for (const std::string& name : names) files.push_back(vprf::readSp3(name));
  return std::make_shared<vprf::Orbits>(vprf::mergeOrbits(files));
}

// Positions (n x 3, metres) of a satellite at times, and the status of each
// (0 ok, 1 outside the span, 2 no value, 3 in or next to a gap of the epochs).
py::tuple orbitPositions(const vprf::Orbits& orbits, const std::string& satellite, const Doubles& time) {
  // A returned index equal to the number of satellites means no match, which raises ValueError.
  const std::size_t index = vprf::satelliteIndex(orbits, satellite);
  if (index == orbits.satellites.size()) throw std::invalid_argument("no satellite '" + satellite + "' in the orbits");
  const py::ssize_t n = time.size();
  // The output is n by 3. Rows whose status is not ok hold NaN in all three columns.
  py::array_t<double> out({n, py::ssize_t{3}});
  py::array_t<std::int32_t> status(n);
  for (py::ssize_t k = 0; k < n; ++k) {
    std::array<double, 3> p{};
    const vprf::OrbitStatus s = vprf::orbitPosition(orbits, index, time.at(k), p);
    status.mutable_at(k) = static_cast<std::int32_t>(s);
    for (py::ssize_t c = 0; c < 3; ++c) {
      out.mutable_at(k, c) = s == vprf::OrbitStatus::ok ? p[static_cast<std::size_t>(c)]
                                                         : std::numeric_limits<double>::quiet_NaN();
    }
  }
  return py::make_tuple(out, status);
}

// The grid ends of vprf::gridEndLines, with the interpreter free meanwhile.
std::vector<std::size_t> gridEndLines(const std::string& path) {
  py::gil_scoped_release unlocked;
  return vprf::gridEndLines(path);
}

// Year, month, day, hour and minute (int32 arrays) of instants given as
// whole minutes since 2000-01-01 00:00 UTC; years 1 to 9999 only.
py::dict civilMinutes(const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& minutes) {
  // first is the minute count of 0001-01-01 00:00 and end that of the day after 9999-12-31. The
  // whole array is checked before any conversion, so a bad value raises before any output is
  // written.
  if (minutes.ndim() != 1) throw std::invalid_argument("minutes must be 1-D");
  constexpr std::int64_t kMinutesPerDay = 1440;
  // first is a negative multiple of 1440, because year 1 is before 2000.
  const std::int64_t first = vprf::daysSince2000(1, 1, 1) * kMinutesPerDay;
  const std::int64_t end = (vprf::daysSince2000(9999, 12, 31) + 1) * kMinutesPerDay;
  const py::ssize_t n = minutes.size();
  py::array_t<std::int32_t> year(n), month(n), day(n), hour(n), minute(n);
  const std::int64_t* in = minutes.data();
  std::int32_t *y = year.mutable_data(), *mo = month.mutable_data(), *d = day.mutable_data(),
               *h = hour.mutable_data(), *mi = minute.mutable_data();
  for (py::ssize_t k = 0; k < n; ++k) {
    if (in[k] < first || in[k] >= end) throw std::invalid_argument("invalid time: years 1 to 9999 only");
  }
  {
    py::gil_scoped_release unlocked;
    for (py::ssize_t k = 0; k < n; ++k) {
      // Minutes from 0001-01-01 are never negative, so / and % floor here.
      const std::int64_t fromFirst = in[k] - first;
      vprf::CivilTime t;
      // first / 1440 is exact, being a multiple of 1440. For example, in = -1 gives the day before
      // day 0 and ofDay = 1439, that is 1999-12-31 23:59.
      vprf::dateOfDay(first / kMinutesPerDay + fromFirst / kMinutesPerDay, t);
      const std::int64_t ofDay = fromFirst % kMinutesPerDay;
      y[k] = t.year;
      mo[k] = t.month;
      d[k] = t.day;
      h[k] = static_cast<std::int32_t>(ofDay / 60);
      mi[k] = static_cast<std::int32_t>(ofDay % 60);
    }
  }
  py::dict out;
  out["year"] = year;
  out["month"] = month;
  out["day"] = day;
  out["hour"] = hour;
  out["minute"] = minute;
  return out;
}

// A working directory's configuration file as the run reads it, for tools
// that lay out runs: whether it exists, the run mode and its three digits,
// the map switch, the 32 text slots (bytes, blank-padded to 128 characters)
// as read and as built in, and the line holding slot 1 (from 1). An absent file gives the built-in
// values, as the run keeps them; a malformed one raises InputError with the
// reader's diagnostic.
py::dict readRunConfig(const std::string& path) {
  vprf::RunConfig config;
  vprf::TextSlots slots;
  vprf::LoadedConfig loaded;
  // A missing path and a directory both count as absent, giving the default-constructed values
  // below.
  const bool exists = std::filesystem::is_regular_file(path);
  if (exists) {
    try {
      // The lock is released only while reading. Because the release sits inside the try, the
      // catch runs with the lock held, and a FatalError is thrown again as InputError with the
      // same text.
      py::gil_scoped_release unlocked;
      vprf::TextUnit file(11);
      file.open(path);
      loaded = vprf::readRunConfig(file, config, slots);
      file.close();
    } catch (const vprf::FatalError& fault) {
      throw vprf::InputError(fault.what());
    }
  }
  const vprf::RunMode digits = vprf::modeDigits(loaded.runMode);
  // A default-constructed TextSlots holds the built-in texts.
  const vprf::TextSlots builtIn;
  py::list texts, builtInTexts;
  // Slots are indexed from 1 to 32, so slot 1 lands at index 0 of each list.
  for (int slot = 1; slot <= 32; ++slot) {
    texts.append(py::bytes(slots[slot]));
    builtInTexts.append(py::bytes(builtIn[slot]));
  }
  py::dict d;
  d["exists"] = exists;
  d["run_mode"] = loaded.runMode;
  d["digits"] = py::make_tuple(digits.hundreds, digits.tens, digits.units);
  d["map_switch"] = config.mapSwitch;
  d["slots"] = texts;
  d["built_in_slots"] = builtInTexts;
  d["first_slot_line"] = loaded.firstSlotLine;
  return d;
}

// The files of a job line (bytes) under a run mode, as the run names them:
// the input, TEC map and sounding file both as opened (cut to the job
// line's length) and as tested for existence (without trailing blanks), and
// the output as opened.
py::dict jobFiles(const std::string& line, std::int32_t runMode) {
  vprf::TextSlots slots;
  // Only the job-line slot is set, and every other slot keeps its built-in text. The names
  // therefore follow from this line and the run mode's digits alone.
  slots.set(vprf::jobLine, line);
  const vprf::JobFiles files = vprf::deriveJobFiles(slots, vprf::modeDigits(runMode));
  py::dict d;
  d["input"] = py::bytes(files.input);
  d["input_slot"] = py::bytes(files.inputSlot);
  d["tec_map"] = py::bytes(files.tecMap);
  d["tec_map_slot"] = py::bytes(files.tecMapSlot);
  d["sounding"] = py::bytes(files.sounding);
  // Taken from the slot's trimmed text rather than from files, to give the name as tested for
  // existence.
  d["sounding_slot"] = py::bytes(std::string(slots.trimmed(vprf::soundingFileName)));
  d["output"] = py::bytes(files.output);
  return d;
}

// Raises `type` with a message that may hold file names in any bytes: they
// are decoded as the file system's names are (undecodable bytes kept as
// surrogate escapes), never refused.
void raiseWithMessage(PyObject* type, const char* message) {
  PyObject* text = PyUnicode_DecodeFSDefault(message);
  if (text == nullptr) return;  // the decoding's own error stands
  // PyErr_SetObject takes its own reference to the value, so the local reference is dropped.
  PyErr_SetObject(type, text);
  Py_DECREF(text);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Compiled core of the vprf package; use the functions of vprf itself.";

  // Static, so the exception type outlives the translator lambda that reads it. InputError
  // subclasses RuntimeError, so Python code catching RuntimeError also catches it.
  static py::exception<vprf::InputError> inputError(m, "InputError", PyExc_RuntimeError);
  // pybind11 tries translators in reverse order of registration. Each one handles its own kind and
  // lets any other exception escape to the earlier ones and then to pybind11's defaults.
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const vprf::Error& e) {
      // Every input and output fault of the library, with its diagnostic.
      raiseWithMessage(inputError.ptr(), e.what());
    }
  });
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const std::filesystem::filesystem_error& e) {
      // The message reads like "No such file or directory: 'path'". A missing file raises
      // FileNotFoundError, and any other filesystem error raises OSError.
      const std::string text = std::string(e.code().message()) + ": '" + e.path1().string() + "'";
      raiseWithMessage(e.code() == std::errc::no_such_file_or_directory ? PyExc_FileNotFoundError : PyExc_OSError,
                       text.c_str());
    }
  });

  // Bound without a constructor, so Models objects come only from load_models.
  py::class_<vprf::Models>(m, "Models")
      .def_property_readonly("config", [](const vprf::Models& models) {
        return fitConfigToDict(models.config());
      })
      .def_property_readonly("load_report",
                             [](const vprf::Models& models) { return models.loadReport(); })
      .def_property_readonly("index_days",
                             [](const vprf::Models& models) { return models.indexDays(); })
      .def_property_readonly("solver",
                             [](const vprf::Models& models) {
                               // The solver is returned by name, the same text solverNamed
                               // accepts.
                               return std::string(vprf::solverName(models.config().solver));
                             })
      .def("fit", &fit);
  m.def("load_models", &loadModels);
  m.def("density", &density);
  m.def("read_grid", &readGrid);
  m.def("write_grid", &writeGrid);
  m.def("run", &run);
  m.def("available_cpus", &vprf::availableCpus);
  // Returns one (bit value, name, meaning) tuple per flag, to decode the flags column of fit.
  m.def("fit_flag_names", [] {
    py::list names;
    for (const vprf::FitFlagName& f : vprf::fitFlagNames()) {
      names.append(py::make_tuple(static_cast<std::uint32_t>(f.flag), std::string(f.name), std::string(f.meaning)));
    }
    return names;
  });
  // The heights of the printed profile, as the program lists them.
  {
    const std::span<const double> heights = vprf::printedHeights();
    // Copied into a new array when the module loads, so changing it from Python does not touch the
    // library's heights.
    py::array_t<double> printed(static_cast<py::ssize_t>(heights.size()));
    std::copy(heights.begin(), heights.end(), printed.mutable_data());
    m.attr("printed_heights") = printed;
  }

  // Registered with a shared_ptr holder so the pointer readIonex returns is shared with Python.
  py::class_<vprf::TecMaps, std::shared_ptr<vprf::TecMaps>>(m, "TecMaps")
      .def_property_readonly("lat1", [](const vprf::TecMaps& t) { return t.grid.lat1; })
      .def_property_readonly("dlat", [](const vprf::TecMaps& t) { return t.grid.dlat; })
      .def_property_readonly("lat_count", [](const vprf::TecMaps& t) { return t.grid.latCount; })
      .def_property_readonly("lon1", [](const vprf::TecMaps& t) { return t.grid.lon1; })
      .def_property_readonly("dlon", [](const vprf::TecMaps& t) { return t.grid.dlon; })
      .def_property_readonly("lon_count", [](const vprf::TecMaps& t) { return t.grid.lonCount; })
      .def_property_readonly("epochs",
                             [](const vprf::TecMaps& t) {
                               py::array_t<double> out(static_cast<py::ssize_t>(t.maps.size()));
                               for (std::size_t k = 0; k < t.maps.size(); ++k) {
                                 out.mutable_at(static_cast<py::ssize_t>(k)) = t.maps[k].epoch;
                               }
                               return out;
                             })
      .def_property_readonly("tec", &tecValues)
      .def("interpolate", &interpolate);
  m.def("read_ionex", &readIonex);

  // For a series, epoch gives 0.0; for a single stack, epochs gives an empty list.
  py::class_<PyField>(m, "Field")
      .def_property_readonly("epoch", [](const PyField& f) { return f.single ? f.single->epoch() : 0.0; })
      .def_property_readonly("epochs", [](const PyField& f) { return f.series ? f.series->epochs() : std::vector<double>{}; })
      .def_property_readonly("bottomside_ratio", [](const PyField& f) { return f.single->bottomsideRatio(); })
      .def_property_readonly("lon", [](const PyField& f) { return f.single->stack().lon; })
      .def_property_readonly("lat", [](const PyField& f) { return f.single->stack().lat; })
      .def("density", &PyField::density)
      .def("vertical_tec", &PyField::verticalTec)
      .def("slant_tec", &PyField::slantTec)
      .def("cube", &PyField::cube);
  m.def("field_from_file", &fieldFromFile);
  m.def("field_from_stack", &fieldFromStack);
  m.def("field_series", &fieldSeries);
  // The code is an int32 from the reason array of vertical_tec or slant_tec.
  m.def("tec_reason", [](std::int32_t code) { return std::string(vprf::describe(static_cast<vprf::TecReason>(code))); });

  py::class_<vprf::Orbits, std::shared_ptr<vprf::Orbits>>(m, "Orbits")
      .def_property_readonly("satellites", [](const vprf::Orbits& o) { return o.satellites; })
      .def_property_readonly("epochs", [](const vprf::Orbits& o) { return o.epochs; })
      .def_property_readonly("time_system", [](const vprf::Orbits& o) { return o.timeSystem; })
      .def_property_readonly("positions",
                             [](const vprf::Orbits& o) {
                               // The shape is (epochs, satellites, 3). The entries of positions
                               // are copied end to end, in stored order.
                               py::array_t<double> out({static_cast<py::ssize_t>(o.epochs.size()),
                                                        static_cast<py::ssize_t>(o.satellites.size()),
                                                        py::ssize_t{3}});
                               double* data = out.mutable_data();
                               for (const auto& p : o.positions) data = std::copy(p.begin(), p.end(), data);
                               return out;
                             })
      .def("position", &orbitPositions);
  m.def("read_sp3", &readSp3);
  m.def("read_giro", &readGiro);
  m.def("read_observations", &readObservations);
  m.def("prepare", &prepare);
  m.def("read_run_config", &readRunConfig);
  m.def("civil_minutes", &civilMinutes);
  m.def("grid_end_lines", &gridEndLines);
  m.def("iso_minute", &vprf::isoMinute);
  m.def("job_files", &jobFiles);
  m.attr("version") = std::string(vprf::kVersion);
  // Empty unless the build defines the macro.
  m.attr("bundled_models_from_package") = std::string(VPRF_BUNDLED_MODELS_FROM_PACKAGE);
}
