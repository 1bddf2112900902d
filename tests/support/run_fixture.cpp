/*
 * Prepares a work directory for end-to-end runs of the program binary and builds the texts those
 * runs read. The model files come either as copies of the demo data or as small constant-model
 * texts written in place; they must exist before run or runProgram starts the binary. Both runners
 * start the binary through the shell under a 600-second timeout and return the exit status along
 * with what was captured from the console. configText and group1WithMode assemble the
 * configuration file from the default slot texts plus overrides.
 */
#include "support/run_fixture.hpp"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "common/run_config.hpp"
#include "textio/text_unit.hpp"

namespace vprf::testing {

namespace fs = std::filesystem;

namespace {

// Constant models: Hs0 = 30 km, transition ratio 0.1, plasmasphere ratio 6.
// The scale-height and transition models accept magnetic latitudes within
// the given range only, so a record outside it is clamped.
std::string tensorModel(double coefficient, const std::string& magneticRange) {
  // Five axis lines with the magnetic-latitude range third, then five single-term count lines,
  // then the one coefficient; std::to_string writes it with six decimals, e.g. 30 as "30.000000".
  return "0 12 -1 1\n0 24 -1 1\n" + magneticRange + " -1 1\n0 1000 -1 1\n0 1000 -1 1\n" +
         "0 1 1\n0 1 1\n0 1 1\n0 1 1\n0 1 1\n" + std::to_string(coefficient) + "\n";
}

const std::string kThreeInputModel =
    "0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n0 1 0 1\n1.5\n";
// A 2 x 2 map: magnetic latitude = 0.9 x latitude.
const std::string kLatitudeMap = "DSAA\n2 2\n-180 180\n-90 90\n-81 81\n-81 -81\n81 81\n";
// The last line gives the indices of the single term and its coefficient 6.0.
const std::string kTermModel =
    "0 12 -1 1\n0 24 -1 1\n-90 90 -1 1\n-50 50 -1 1\n-1 1 -1 1\n-1 1 -1 1\n0 1 0 1\n"
    "0 1 1\n0 1 1\n0 1 1\n0 1 1\n0 1 1\n0 1 1\n0 0 6\n"
    "1 1 1 1 1 1 1 6.0\n";

}  // namespace

bool WorkDir::exists(const std::string& name) const { return fs::exists(path() / name); }

void WorkDir::makeDir(const std::string& name) const { fs::create_directories(path() / name); }

// All six model files are copied over any existing ones, so this can follow writeConstantModels.
void WorkDir::copyModelData() const {
  const fs::path demo = fs::path(VPRF_SOURCE_DIR) / "demo";
  for (const char* name : {"VPRF.SFK", "VPRF.CF4", "VPRF.CF5", "VPRF.CF3", "VPRF.LAT", "VPRF.CF6"}) {
    fs::copy_file(demo / name, path() / name, fs::copy_options::overwrite_existing);
  }
}

void WorkDir::writeConstantModels() const {
  // An empty VPRF.SFK is written so that the file exists.
  write("VPRF.SFK", "");
  write("VPRF.CF4", tensorModel(30.0, "-90 90"));
  write("VPRF.CF5", tensorModel(0.1, "-90 90"));
  // These copies differ only in accepting magnetic latitudes -10..10, so a test switching to them
  // sees clamping.
  write("narrow.cf4", tensorModel(30.0, "-10 10"));
  write("narrow.cf5", tensorModel(0.1, "-10 10"));
  write("VPRF.CF3", kThreeInputModel);
  write("VPRF.LAT", kLatitudeMap);
  write("VPRF.CF6", kTermModel);
}

RunResult WorkDir::run(const std::vector<std::string>& arguments, const std::string& console) const {
  // A run that hangs is ended after ten minutes and fails (status 124).
  std::string command = "cd '" + path().string() + "' && timeout 600 '" + std::string(VPRF_BINARY) + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  command += " > '" + console + "' 2> .stderr";
  const int raw = std::system(command.c_str());
  RunResult result;
  // A binary ended by a signal rather than an exit is reported as status -1.
  result.exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // The captured output is read back only when the console goes to the work directory's .stdout;
  // any other name is left for the test to read.
  if (console == ".stdout") result.out = read(".stdout");
  result.err = read(".stderr");
  return result;
}

RunResult WorkDir::runProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& folder, const std::string& console) const {
  const auto quoted = [](const std::string& text) {
    std::string q = "'";
    // Each apostrophe closes the quote, adds an escaped apostrophe and reopens, e.g. it's becomes
    // 'it'\''s'.
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  // The paths are absolute because the command runs inside the given folder.
  std::string command = "cd " + quoted((path() / folder).string()) + " && timeout 600 " + quoted(program);
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  command += " > " + quoted(console.empty() ? (path() / ".stdout").string() : console) + " 2> " +
             quoted((path() / ".stderr").string());
  const int raw = std::system(command.c_str());
  RunResult result;
  result.exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read(".stdout");
  result.err = read(".stderr");
  return result;
}

std::string configText(const std::string& group1, const std::string& group2,
                       const std::string& group3,
                       const std::vector<std::pair<int, std::string>>& slotTexts,
                       const std::string& group5) {
  const TextSlots defaults;
  std::string text = group1 + "\n" + group2 + "\n" + group3 + "\n";
  for (int slot = 1; slot <= 32; ++slot) {
    std::string line(defaults.trimmed(slot));
    for (const auto& [number, replacement] : slotTexts) {
      // When a slot is listed more than once, the last replacement given wins.
      if (number == slot) line = replacement;
    }
    text += line + "\n";
  }
  // An empty group5 adds no line at all.
  if (!group5.empty()) text += group5 + "\n";
  return text;
}

std::string group1WithMode(int runMode, int auxMode) {
  return "1e-16 2.2 2.5 0.05 0.01 1.5 1.0 0 0 50 19 " + std::to_string(runMode) + " " +
         std::to_string(auxMode);
}

}  // namespace vprf::testing
