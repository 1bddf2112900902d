// vprf._core: the fit of records (Models and its fit) and the fit's flags.
#include <pybind11/stl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <vprf/fit.hpp>
#include <vprf/models.hpp>
#include <vprf/solver.hpp>

#include "bind_common.hpp"

namespace vprf::python {

namespace {

// Starts from a default FitConfig and overwrites one field per key, so absent keys keep their
// defaults and an unknown key raises ValueError. The solver is not among the keys; loadModels sets
// it afterwards.
FitConfig fitConfigFromDict(const py::dict& values) {
  vprf::FitConfig config;
  for (const auto& [key, value] : values) {
    // py::str calls str() on the key, so a non-string key is compared by its text and reaches the
    // unknown-key branch unless that text matches a known name.
    const std::string name = py::str(key);
    if (name == "tecUnitFactor") config.tecUnitFactor = value.cast<double>();
    else if (name == "transitionHeightRatio") config.transitionHeightRatio = value.cast<double>();
    else if (name == "bottomsideRatio") config.bottomsideRatio = value.cast<double>();
    else if (name == "searchStep") config.searchStep = value.cast<double>();
    else if (name == "searchStepsMax") config.searchStepsMax = value.cast<std::int32_t>();
    else if (name == "searchRounds") config.searchRounds = value.cast<std::int32_t>();
    else if (name == "auxMode") config.auxMode = value.cast<std::int32_t>();
    else {
      // The message lists every accepted name, so a misspelt key shows what it should have
      // matched.
      throw std::invalid_argument(
          "unknown configuration field '" + name +
          "' (known: tecUnitFactor, transitionHeightRatio, bottomsideRatio, searchStep, "
          "searchStepsMax, searchRounds, auxMode)");
    }
  }
  return config;
}

// Gives the same seven keys that fitConfigFromDict accepts, so Models.config can be passed back as
// config values. The solver is left out here and exposed by the separate solver property.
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

// The default only initialises the out-parameter: parseSolver leaves it unchanged on failure, and
// that case raises ValueError.
vprf::Solver solverNamed(const std::string& name) {
  vprf::Solver solver = vprf::Solver::search;
  if (!vprf::parseSolver(name, solver)) {
    throw std::invalid_argument("solver must be 'search' or 'root', not '" + name + "'");
  }
  return solver;
}

// The solver name is checked before any file is read, so a bad name fails fast. With a config
// file, configValues is ignored and the file's solver is replaced through withSolver. Without one,
// the dict or the defaults are used with the solver set before loading.
vprf::Models loadModels(const std::string& directory, const py::object& configFile,
                        const py::object& configValues, const std::string& solverName) {
  const vprf::Solver solver = solverNamed(solverName);
  if (!configFile.is_none()) {
    // The path text is taken while the GIL is held, because str() runs Python code. This lets a
    // pathlib.Path be passed as well as a string.
    const std::string file = py::str(configFile);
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
  // Copies one member of every result through a pointer-to-member into a fresh 1-D array,
  // converting to T (for example status to int32, flags to uint32).
  py::array_t<T> out(static_cast<py::ssize_t>(results.size()));
  T* data = out.mutable_data();
  for (std::size_t k = 0; k < results.size(); ++k) data[k] = static_cast<T>(results[k].*field);
  return out;
}

// Raised out of the library's fit when the interpreter has an exception
// pending (a signal handler's, such as KeyboardInterrupt, or the progress
// callback's); the fit's threads have all ended by then.
struct PythonErrorPending {};

// The record count n comes from year. Every other array must have length n, so a mismatch raises
// ValueError before any record is built or fitted.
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
  // When magnetic_latitude is None, each record keeps StationRecord's own default
  // magneticLatitude.
  Doubles magnetic;
  if (!magneticLatitude.is_none()) {
    magnetic = magneticLatitude.cast<Doubles>();
    requireLength(magnetic, n, "magnetic_latitude");
  }
  std::vector<vprf::StationRecord> records(static_cast<std::size_t>(n));
  for (py::ssize_t k = 0; k < n; ++k) {
    vprf::StationRecord& r = records[static_cast<std::size_t>(k)];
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
  // With solver None the loaded models are used as they are; otherwise withSolver gives Models
  // with the named solver for this call only.
  const vprf::Models fitting =
      solver.is_none() ? models : models.withSolver(solverNamed(solver.cast<std::string>()));
  // Between chunks: signals first (Ctrl-C), then the progress callback.
  const auto betweenChunks = [&progress](std::size_t fitted) {
    // This runs on the fit's side while the GIL is released, so it reacquires the GIL before
    // touching Python. Signals are checked first, so Ctrl-C stops the fit even with no progress
    // callback.
    const py::gil_scoped_acquire locked;
    if (PyErr_CheckSignals() != 0) throw PythonErrorPending{};
    if (progress.is_none()) return;
    try {
      progress(fitted);
    } catch (py::error_already_set& error) {
      // restore() puts the callback's exception back as the interpreter's pending error. Only the
      // empty PythonErrorPending crosses the library's threads, and the error itself is fetched
      // again after the fit.
      error.restore();
      throw PythonErrorPending{};
    }
  };
  std::vector<vprf::FitResult> results(records.size());
  try {
    // The release lives only inside the try block. Unwinding destroys it before the catch runs, so
    // the GIL is held again when error_already_set is built.
    py::gil_scoped_release unlocked;
    fitting.fit(records, results, workers, betweenChunks);
  } catch (const PythonErrorPending&) {
    // error_already_set fetches the pending exception (KeyboardInterrupt or the callback's own)
    // and rethrows it in Python unchanged.
    throw py::error_already_set();
  }
  using R = vprf::FitResult;
  // One array per result field, each of length n and in record order, keyed by the names the
  // Python layer reads.
  py::dict d;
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
  // converged and indices_missing become boolean arrays; flags keeps its bits as uint32.
  d["converged"] = column<bool>(results, &R::converged);
  d["indices_missing"] = column<bool>(results, &R::indicesMissing);
  d["flags"] = column<std::uint32_t>(results, &R::flags);
  return d;
}

}  // namespace

void bindFit(py::module_& m) {
  py::class_<Models>(m, "Models")
      .def_property_readonly("config", [](const Models& models) { return fitConfigToDict(models.config()); })
      .def_property_readonly("load_report", [](const Models& models) { return models.loadReport(); })
      .def_property_readonly("index_days", [](const Models& models) { return models.indexDays(); })
      .def_property_readonly("solver",
                             [](const Models& models) { return std::string(solverName(models.config().solver)); })
      .def("fit", &fit);
  m.def("load_models", &loadModels);
  m.def("available_cpus", &availableCpus);
  m.def("fit_flag_names", [] {
    py::list names;
    for (const FitFlagName& f : fitFlagNames()) {
      names.append(py::make_tuple(static_cast<std::uint32_t>(f.flag), std::string(f.name), std::string(f.meaning)));
    }
    return names;
  });
}

}  // namespace vprf::python
