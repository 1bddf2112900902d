#pragma once
// The arguments of a command line, read front to back: options with their
// values (text, real numbers, whole numbers, UTC minutes), flags, and the
// diagnostic of an argument that is wrong. Every command of vprf (vprf,
// vprf-prep, vprf-stec, vprf-cube) reads its arguments through it, so that
// one option takes a number, a whole number or a minute alike in all of them.
#include <cstddef>
#include <string>
#include <vector>

#include <vprf/errors.hpp>

namespace vprf {

// A command line as read: --help, --version, or the options of a run.
template <class Options>
struct CommandLine {
  bool help = false;
  bool version = false;
  Options options;
};

// Whether an argument is an option name: '-' followed by at least one more
// character ("-" alone is a value, standard input or output by convention).
bool isOptionName(const std::string& argument);

class Arguments {
 public:
  // `command` names the program in the diagnostics. With `helpHint` each
  // diagnostic ends "(COMMAND --help lists the options)"; without it the
  // command prints its whole usage after the diagnostic.
  Arguments(std::string command, std::vector<std::string> arguments, bool helpHint = true);

  // "COMMAND: what (COMMAND --help lists the options)", the InputError of a
  // malformed command line.
  InputError fault(const std::string& what) const;
  // The fault of an argument no option took: "unknown option 'A'" for an
  // option name, "unexpected argument 'A'" for anything else.
  InputError unknown(const std::string& argument) const;

  std::size_t size() const { return arguments_.size(); }
  const std::string& operator[](std::size_t k) const { return arguments_[k]; }
  // Every argument has been read.
  bool done() const { return next_ == arguments_.size(); }
  // The next argument (there must be one).
  const std::string& next() { return arguments_[next_++]; }
  // There is a next argument and it is no option name: one more value of an
  // option that takes a list.
  bool valueFollows() const { return !done() && !isOptionName(arguments_[next_]); }

  // The next argument as the value of `option`; none left is the fault
  // "OPTION needs a value".
  const std::string& value(const std::string& option);
  // The value as a finite real number: "OPTION: 'TEXT' is not a number".
  double number(const std::string& option);
  // The value as a real number above 0: "OPTION must be positive" (and the
  // fault of `number`).
  double positive(const std::string& option);
  // The value as a 32-bit whole number: "OPTION: 'TEXT' is not a whole number".
  int integer(const std::string& option);
  // The value as the UTC minute YYYY-MM-DDTHH:MM in seconds since 2000:
  // "OPTION: 'TEXT' is not a UTC time YYYY-MM-DDTHH:MM".
  double instant(const std::string& option);

  // Reads every argument into `line`: --help and -h set help and --version
  // sets version wherever they stand, while the other arguments are still
  // read and checked; each of those goes to `option`, which takes its values
  // and returns true, or returns false for a name it does not know (the
  // fault `unknown`).
  template <class Options, class Option>
  void readOptions(CommandLine<Options>& line, const Option& option) {
    while (!done()) {
      const std::string& argument = next();
      if (argument == "--help" || argument == "-h") {
        line.help = true;
      } else if (argument == "--version") {
        line.version = true;
      } else if (!option(argument)) {
        throw unknown(argument);
      }
    }
  }

 private:
  std::string command_;
  std::vector<std::string> arguments_;
  bool helpHint_;
  std::size_t next_ = 0;
};

}  // namespace vprf
