#include "app/arguments.hpp"

#include <optional>
#include <utility>

#include "realdata/record_text.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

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
  if (done()) throw fault(option + " needs a value");
  return next();
}

double Arguments::number(const std::string& option) {
  const std::string& text = value(option);
  const std::optional<double> v = parseReal(text);
  if (!v) throw fault(option + ": '" + text + "' is not a number");
  return *v;
}

double Arguments::positive(const std::string& option) {
  const double v = number(option);
  if (!(v > 0.0)) throw fault(option + " must be positive");
  return v;
}

int Arguments::integer(const std::string& option) {
  const std::string& text = value(option);
  const std::optional<int> v = parseInteger(text);
  if (!v) throw fault(option + ": '" + text + "' is not a whole number");
  return *v;
}

double Arguments::instant(const std::string& option) {
  const std::string& text = value(option);
  const std::optional<double> t = parseIsoMinute(text);
  if (!t) throw fault(option + ": '" + text + "' is not a UTC time YYYY-MM-DDTHH:MM");
  return *t;
}

}  // namespace vprf
