// vprf._core: runs of the batch program, and how a run reads its
// configuration file and names a job's files (for tools that lay out runs).
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <string_view>

#include <vprf/run.hpp>

#include "bind_common.hpp"

namespace vprf::python {

namespace {

py::tuple run(const std::string& directory) {
  std::string console, errors;
  int status = 0;
  {
    py::gil_scoped_release unlocked;
    status = vprf::runDirectory(
        directory, [&](std::string_view text) { console.append(text); },
        [&](std::string_view text) { errors.append(text); });
  }
  return py::make_tuple(status, py::bytes(console), py::bytes(errors));
}

// A working directory's configuration file as the run reads it: whether it
// exists, the run mode and its three digits, the map switch, the 32 text
// slots (bytes, blank-padded to 128 characters) as read and as built in, and
// the line holding slot 1 (from 1). A malformed file raises InputError with
// the reader's diagnostic.
py::dict readRunConfig(const std::string& path) {
  RunConfigFile file;
  {
    py::gil_scoped_release unlocked;
    file = readRunConfigFile(path);
  }
  py::list slots, builtInSlots;
  for (std::size_t k = 0; k < file.slots.size(); ++k) {
    slots.append(py::bytes(file.slots[k]));
    builtInSlots.append(py::bytes(file.builtInSlots[k]));
  }
  py::dict d;
  d["exists"] = file.exists;
  d["run_mode"] = file.runMode;
  d["digits"] = py::make_tuple(file.digits[0], file.digits[1], file.digits[2]);
  d["map_switch"] = file.mapSwitch;
  d["slots"] = slots;
  d["built_in_slots"] = builtInSlots;
  d["first_slot_line"] = file.firstSlotLine;
  return d;
}

// The files of a job line (bytes) under a run mode, as vprf::jobFileNames
// names them.
py::dict jobFiles(const std::string& line, std::int32_t runMode) {
  const JobFileNames files = jobFileNames(line, runMode);
  py::dict d;
  d["input"] = py::bytes(files.input);
  d["input_slot"] = py::bytes(files.inputSlot);
  d["tec_map"] = py::bytes(files.tecMap);
  d["tec_map_slot"] = py::bytes(files.tecMapSlot);
  d["sounding"] = py::bytes(files.sounding);
  d["sounding_slot"] = py::bytes(files.soundingSlot);
  d["output"] = py::bytes(files.output);
  return d;
}

}  // namespace

void bindRuns(py::module_& m) {
  m.def("run", &run);
  m.def("read_run_config", &readRunConfig);
  m.def("job_files", &jobFiles);
}

}  // namespace vprf::python
