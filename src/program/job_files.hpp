#pragma once
// The four file names of a job, derived from its job line.
#include <filesystem>
#include <string>

#include "common/run_config.hpp"

namespace vprf {

struct JobFiles {
  // Names as opened and reported: the first L characters of each slot, L the
  // length of the job line without trailing blanks.
  std::string input, output, tecMap, sounding;
  // The slots without trailing blanks, as tested for existence.
  std::string inputSlot, tecMapSlot;
};

// Copies the job line (slot 32) into slots 17-20 and replaces characters 1-5
// by "tec/T", the output prefix of the units digit ("ion/I" for 1 or less,
// "grd/G" for 2, "dat/D" for 3), the input prefix of the tens digit ("tid/I"
// for 1 or less, "ion/I" for 2, "grd/G" for 3) and "dmt/D"; other digits keep
// the job line's own first characters.
JobFiles deriveJobFiles(TextSlots& slots, const RunMode& mode);

// True when the output name resolves to the job's input, TEC map or sounding
// file: the same existing file, or the same path once made canonical. Relative
// names are taken in `base`, the run's directory (empty: the process's
// working directory).
bool outputIsAnInput(const JobFiles& files, const std::filesystem::path& base);

}  // namespace vprf
