// vprf._core: the working directory vprf-prep writes, from the command's
// options (vprf::PrepOptions) as Python fills them in.
#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <vprf/ionex.hpp>
#include <vprf/prep.hpp>

#include "bind_common.hpp"

namespace vprf::python {

namespace {

// An option value no input could make valid raises ValueError with the
// command's message.
template <class Work>
auto refusingBadValues(const Work& work) {
  // Only PrepArgumentError becomes std::invalid_argument, which Python sees as ValueError. Every
  // other exception passes through unchanged.
  try {
    return work();
  } catch (const PrepArgumentError& fault) {
    throw std::invalid_argument(fault.what());
  }
}

// automatic breaks out of the switch to the final return, which also names any value outside the
// enum "automatic".
const char* layoutName(PrepLayout layout) {
  switch (layout) {
    case PrepLayout::maps: return "maps";
    case PrepLayout::series: return "series";
    case PrepLayout::automatic: break;
  }
  return "automatic";
}

// As in layoutName: rotated, and any value outside the enum, reach the final return.
const char* timeInterpolationName(TimeInterpolation method) {
  switch (method) {
    case TimeInterpolation::linear: return "linear";
    case TimeInterpolation::nearest: return "nearest";
    case TimeInterpolation::rotated: break;
  }
  return "rotated";
}

using Box = std::optional<std::array<double, 4>>;  // west, east, south, north

// Checks the options as the command does, writes the directory and returns
// the summary's counts, its text, the progress lines and the warnings.
py::dict prepare(const PrepOptions& options) {
  // Progress and warnings are collected into strings and returned after the call ends, not printed
  // while it runs.
  std::ostringstream progress, warnings;
  // The GIL is released inside the lambda, so it is held again when refusingBadValues catches. The
  // options are checked first, so a refused option ends the call before prepareDirectory starts.
  const PrepSummary s = refusingBadValues([&] {
    py::gil_scoped_release unlocked;
    checkPrepOptions(options);
    return prepareDirectory(options, progress, warnings);
  });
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
  // Stays an empty dict when no sounding files were given.
  py::dict soundings;
  if (!options.soundingFiles.empty()) {
    // The reason counts shared with observations, plus the two reasons that only soundings have.
    py::dict leftOut = leftOutCounts(s.soundingsLeftOut);
    leftOut["outside_box"] = s.soundingsOutsideBox;
    leftOut["near_no_epoch"] = s.soundingsNearNoEpoch;
    py::list epochs;
    for (const PrepSummary::EpochSoundings& e : s.soundingsPerEpoch) {
      // Each entry holds an epoch with its sounding point and profile counts.
      epochs.append(py::make_tuple(e.epoch, e.points, e.profiles));
    }
    soundings["points_read"] = s.soundingPointsRead;
    soundings["profiles_read"] = s.soundingProfilesRead;
    soundings["points_written"] = s.soundingPointsWritten;
    soundings["left_out"] = leftOut;
    soundings["per_epoch"] = epochs;
  }
  d["soundings"] = soundings;
  // The summary text is built from the summary and the options, as the command prints it.
  d["text"] = summaryText(s, options);
  d["progress"] = progress.str();
  d["messages"] = warnings.str();
  return d;
}


}  // namespace

void bindPrep(py::module_& m) {
  py::class_<PrepOptions>(m, "PrepOptions")
      .def(py::init<>())
      .def_readwrite("ionex_files", &PrepOptions::ionexFiles)
      .def_readwrite("giro_files", &PrepOptions::giroFiles)
      .def_readwrite("sounding_files", &PrepOptions::soundingFiles)
      .def_readwrite("sounding_window_minutes", &PrepOptions::soundingWindowMinutes)
      .def_readwrite("out_dir", &PrepOptions::outDir)
      .def_property(
          "layout", [](const PrepOptions& o) { return layoutName(o.layout); },
          [](PrepOptions& o, const std::string& name) {
            // The name is parsed before assignment, so a bad name raises ValueError and leaves
            // layout unchanged.
            o.layout = refusingBadValues([&] { return prepLayoutNamed(name); });
          })
      .def_readwrite("from_", &PrepOptions::from)
      .def_readwrite("to", &PrepOptions::to)
      .def_readwrite("every_minutes", &PrepOptions::everyMinutes)
      .def_property(
          "box",
          [](const PrepOptions& o) {
            // The box is exposed as (west, east, south, north), or None when no box is set.
            return o.box ? Box(std::array<double, 4>{o.box->west, o.box->east, o.box->south, o.box->north})
                         : Box();
          },
          [](PrepOptions& o, const Box& box) {
            // Assigning None clears the box; otherwise the four values are taken in the same
            // order.
            if (box) o.box = PrepBox{(*box)[0], (*box)[1], (*box)[2], (*box)[3]};
            else o.box.reset();
          })
      .def_readwrite("fine_nx", &PrepOptions::fineNx)
      .def_readwrite("fine_ny", &PrepOptions::fineNy)
      .def_property(
          "time_interpolation", [](const PrepOptions& o) { return timeInterpolationName(o.timeInterpolation); },
          [](PrepOptions& o, const std::string& name) {
            // As for layout: a name that is not accepted raises ValueError and keeps the previous
            // method.
            o.timeInterpolation = refusingBadValues([&] { return prepTimeInterpolationNamed(name); });
          })
      .def_readwrite("min_confidence", &PrepOptions::minConfidence)
      .def_readwrite("models_dir", &PrepOptions::modelsDir)
      .def_readwrite("models_bundled", &PrepOptions::modelsBundled)
      .def_readwrite("indices_file", &PrepOptions::indicesFile)
      .def_readwrite("force", &PrepOptions::force);
  m.def("prepare", &prepare);
  // The value comes from the build's VPRF_BUNDLED_MODELS_FROM_PACKAGE definition and is exposed as
  // a string.
  m.attr("bundled_models_from_package") = std::string(VPRF_BUNDLED_MODELS_FROM_PACKAGE);
}

}  // namespace vprf::python
