/*
 * Derives the job's four file names from the job line. Each name replaces the line's first five
 * characters with a directory-and-letter prefix picked from the run mode, is stored back in its
 * slot, and is cut to the job line's trimmed length. outputIsAnInput then checks on the filesystem
 * whether the output name names any of the three inputs.
 */
#include "program/job_files.hpp"

#include <filesystem>
#include <system_error>

#include "textio/text_unit.hpp"

namespace vprf {

namespace {

// tens of 0 or below takes the prefix of 1; above 3 gives nullptr, so the slot gets the job line
// unchanged.
const char* inputPrefix(std::int32_t tens) {
  if (tens <= 1) return "tid/I";
  if (tens == 2) return "ion/I";
  if (tens == 3) return "grd/G";
  return nullptr;
}

const char* outputPrefix(std::int32_t units) {
  if (units <= 1) return "ion/I";
  if (units == 2) return "grd/G";
  if (units == 3) return "dat/D";
  return nullptr;
}

// Sets the slot to the job line with its first five characters replaced.
void setPrefixed(TextSlots& slots, int slot, const char* prefix) {
  std::string text = slots[jobLine];
  // Every prefix is five characters long, so for a line of at least five characters the length is
  // kept; for example "abcdeFOO" becomes "tid/IFOO".
  if (prefix != nullptr) text.replace(0, 5, prefix);
  slots.set(slot, text);
}

bool sameFile(const std::string& nameA, const std::string& nameB, const std::filesystem::path& base) {
  namespace fs = std::filesystem;
  auto inBase = [&](const std::string& name) {
    const fs::path path(name);
    // Relative names resolve against base; an empty base leaves them relative to the current
    // directory.
    return base.empty() || path.is_absolute() ? path : base / path;
  };
  const fs::path a = inBase(nameA), b = inBase(nameB);
  std::error_code error;
  // equivalent needs both paths to exist. Otherwise the weakly canonical forms are compared, so an
  // output not yet created still matches an input by path. An error from either form gives false.
  if (fs::exists(a, error) && fs::exists(b, error) && fs::equivalent(a, b, error)) return true;
  const fs::path canonicalA = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path canonicalB = fs::weakly_canonical(b, error);
  if (error) return false;
  return canonicalA == canonicalB;
}

}  // namespace

JobFiles deriveJobFiles(TextSlots& slots, const RunMode& mode) {
  setPrefixed(slots, tecMapFileName, "tec/T");
  setPrefixed(slots, jobOutputFileName, outputPrefix(mode.units));
  setPrefixed(slots, jobInputFileName, inputPrefix(mode.tens));
  setPrefixed(slots, soundingFileName, "dmt/D");
  // The trimmed job line length cuts every derived name, dropping the slot padding that follows
  // it.
  const std::size_t length = trimRight(slots[jobLine]).size();
  JobFiles files;
  files.input = slots[jobInputFileName].substr(0, length);
  files.output = slots[jobOutputFileName].substr(0, length);
  files.tecMap = slots[tecMapFileName].substr(0, length);
  files.sounding = slots[soundingFileName].substr(0, length);
  // These two copies are trimmed from the slots themselves, not cut to the job line length.
  files.inputSlot = std::string(slots.trimmed(jobInputFileName));
  files.tecMapSlot = std::string(slots.trimmed(tecMapFileName));
  return files;
}

bool outputIsAnInput(const JobFiles& files, const std::filesystem::path& base) {
  return sameFile(files.output, files.input, base) || sameFile(files.output, files.tecMap, base) ||
         sameFile(files.output, files.sounding, base);
}

}  // namespace vprf
