#pragma once
// Instants written and read as text: the ISO minutes of the command line and
// the stamps of the job file names (the calendar itself is vprf/time.hpp,
// computed in common/calendar).
#include <optional>
#include <string>
#include <string_view>

#include <vprf/time.hpp>

namespace vprf {

// "2017-03-15T00:07" (seconds dropped) and "201703150007", the stamp of the
// job file names.
std::string isoMinute(double seconds);
std::string fileStamp(double seconds);

// Reads the fields of "YYYY-MM-DDTHH:MM" at the start of `text`, followed by
// ":SS" when `withSeconds`; nothing unless every digit and separator stands
// where it belongs. The fields are not checked against the calendar.
std::optional<CivilTime> readIsoFields(std::string_view text, bool withSeconds);

// Reads "2017-03-15T00:07:30.000Z": date, time, an optional fraction of a
// second (up to 9 digits) and the UTC designator (which may be left out), or
// nothing when a field is out of its calendar range.
std::optional<double> parseIsoTime(std::string_view text);

// Reads "YYYY-MM-DDTHH:MM" (as the command line takes it), or nothing.
std::optional<double> parseIsoMinute(std::string_view text);

}  // namespace vprf
