/*
 * Runs vprf-stec or vprf-cube from their arguments to an exit status. runFieldCommand picks the
 * parser, usage and run function by name, with any name other than "vprf-stec" taken as the cube.
 * runCommand then prints the help or the version, or runs the command. runCommand flushes the
 * output and throws when the write failed. vprf's Error, filesystem errors and std::bad_alloc are
 * each turned into one diagnostic line and status 2.
 */
#include "app/field_command.hpp"

#include <filesystem>
#include <new>
#include <string_view>

#include <vprf/errors.hpp>

#include "app/cube_command.hpp"
#include "app/stec_command.hpp"
#include "common/version.hpp"

namespace vprf {

namespace {

template <class Options>
int runCommand(const std::string& name, const CommandLine<Options>& command, std::string_view help,
               void (*run)(const Options&, std::ostream&), std::ostream& out) {
  if (command.help) {
    out << help;
  } else if (command.version) {
    out << name << " " << kVersion << "\n";
  } else {
    run(command.options, out);
  }
  // The table, the summary line or the help is lost when its write fails.
  if (!(out << std::flush)) throw OutputError("Output error on standard output");
  return 0;
}

}  // namespace

int runFieldCommand(const std::string& name, const std::vector<std::string>& arguments,
                    std::ostream& out, std::ostream& errors) {
  try {
    if (name == "vprf-stec") {
      return runCommand(name, parseStecCommand(arguments), kStecUsage, &runStec, out);
    }
    return runCommand(name, parseCubeCommand(arguments), kCubeUsage, &runCube, out);
  } catch (const Error& error) {
    errors << error.what() << "\n";
  } catch (const std::filesystem::filesystem_error& error) {
    // The filesystem error's own message and first path make the line, e.g. "vprf-cube: No such
    // file or directory: 'x.nc'".
    errors << name << ": " << error.code().message() << ": '" << error.path1().string() << "'\n";
  } catch (const std::bad_alloc&) {
    errors << name << ": not enough memory for this run\n";
  }
  return 2;
}

}  // namespace vprf
