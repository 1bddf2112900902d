/*
 * Reads a command line's arguments front to back, turning option values into text, real numbers,
 * positive reals, whole numbers or UTC minutes. Every typed reader goes through value, which
 * consumes the next argument, so the calls must follow argument order. Every failure becomes an
 * InputError from fault.
 */
#include "app/arguments.hpp"

#include <optional>
#include <utility>

#include "realdata/record_text.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

// Any dash followed by more text counts, so a negative number such as -5 is an option name here.
bool isOptionName(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

Arguments::Arguments(std::string command, std::vector<std::string> arguments, bool helpHint)
    : command_(std::move(command)), arguments_(std::move(arguments)), helpHint_(helpHint) {}

InputError Arguments::fault(const std::string& what) const {
  return InputError(command_ + ": " + what +
                    (helpHint_ ? " (" + command_ + " --help lists the options)" : std::string()));
}

InputError Arguments::unknown(const std::string& argument) const {
  return fault((isOptionName(argument) ? "unknown option '" : "unexpected argument '") + argument + "'");
}

const std::string& Arguments::value(const std::string& option) {
  // When the next argument exists, it is taken even if it looks like an option name.
  if (done()) throw fault(option + " needs a value");
  return next();
}

namespace {

// The value of `option` read by `parse` (an optional), or the fault
// "OPTION: 'TEXT' is not <what>".
template <class Parse>
auto parsed(Arguments& arguments, const std::string& option, const Parse& parse, const char* what) {
  const std::string& text = arguments.value(option);
  const auto v = parse(text);
  if (!v) throw arguments.fault(option + ": '" + text + "' is not " + what);
  return *v;
}

}  // namespace

double Arguments::number(const std::string& option) {
  return parsed(*this, option, [](const std::string& text) { return parseReal(text); }, "a number");
}

double Arguments::positive(const std::string& option) {
  const double v = number(option);
  // Zero fails as well, since only values above 0 pass.
  if (!(v > 0.0)) throw fault(option + " must be positive");
  return v;
}

int Arguments::integer(const std::string& option) {
  return parsed(*this, option, [](const std::string& text) { return parseInteger(text); }, "a whole number");
}

double Arguments::instant(const std::string& option) {
  return parsed(*this, option, [](const std::string& text) { return parseIsoMinute(text); },
                "a UTC time YYYY-MM-DDTHH:MM");
}

}  // namespace vprf
