#pragma once
// A temporary working directory in which the built vprf program runs.
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_dir.hpp"

namespace vprf::testing {

struct RunResult {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

// Names, writes and reads files as a ScratchDir does; adds the model data
// files and runs the program in the directory.
class WorkDir : public ScratchDir {
 public:
  bool exists(const std::string& name) const;
  void makeDir(const std::string& name) const;
  // Copies the six bundled model data files from demo/.
  void copyModelData() const;
  // Writes six small model data files whose models are constants: Hs0 =
  // 30 km, transition ratio 0.1, plasmasphere ratio 6, magnetic latitude =
  // 0.9 x latitude, an empty index file; plus narrow.cf4 and narrow.cf5,
  // which clamp magnetic latitudes outside -10..10.
  void writeConstantModels() const;
  // Runs the program in this directory with the given command-line arguments.
  // Standard output goes to `console` (a name in the directory, or an
  // absolute one such as /dev/full); only the default is read back into
  // RunResult::out.
  RunResult run(const std::vector<std::string>& arguments = {},
                const std::string& console = ".stdout") const;
  // Runs another program with arguments in a folder of this directory
  // (quoted for the shell; standard output and error are kept outside it,
  // standard output in `console` when given: an absolute name such as
  // /dev/full).
  RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& folder = ".", const std::string& console = "") const;
};

// A configuration file: the numeric groups as given, then the 32 default text
// lines with the replacements given (slot number, text).
std::string configText(const std::string& group1, const std::string& group2,
                        const std::string& group3,
                        const std::vector<std::pair<int, std::string>>& slotTexts = {},
                        const std::string& group5 = "");

// The default first group with the run mode (and auxiliary mode) replaced.
std::string group1WithMode(int runMode, int auxMode = 0);

inline const std::string kDefaultGroup2 = "-30 50 30 72.5";
inline const std::string kDefaultGroup3 = "17 18 81 86";

}  // namespace vprf::testing
