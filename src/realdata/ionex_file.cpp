/*
 * Parses IONEX 1.x text of 2-D TEC maps into an IonexFile. IonexParser moves one cursor, line_,
 * over the text's lines. readHeader runs first and sets the grid, INTERVAL, the default exponent
 * and the announced epochs up to END OF HEADER. readMaps then reads each TEC map into a row-major
 * value array and skips RMS and height maps. Last, the header's epochs, map count and INTERVAL are
 * checked against the maps read; differences become warnings, while malformed input throws
 * InputError carrying the name and a 1-based line.
 */
#include <vprf/ionex.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "realdata/input_file.hpp"
#include "realdata/record_text.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

// True when the longitude span is 360 degrees within 1e-6, e.g. -180..180.
bool IonexGrid::wrapsAround() const { return std::fabs(std::fabs(lon2 - lon1) - 360.0) < 1e-6; }

namespace {

// Larger grids than this are no IONEX product; refusing them keeps the
// memory of a malformed header bounded.
constexpr long kMaxNodes = 4'000'000;
// A grid value equal to this becomes NaN in readRow, whatever the exponent.
constexpr double kMissing = 9999;

// %g drops trailing zeros, so 87.5 prints as "87.5" and 360.0 as "360".
std::string formatNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

class IonexParser {
 public:
  // lines_ holds views into `text`, so the text must stay alive until parse returns.
  IonexParser(std::string_view text, const std::string& name) : lines_(textLines(text)) {
    file_.name = name;
  }

  // The header comes first because readRow needs the grid and readTecMap needs headerExponent_.
  // The empty check must precede checkHeaderEpochs, which reads maps.front() and maps.back().
  IonexFile parse() {
    readHeader();
    readMaps();
    if (file_.maps.empty()) throw lineError(file_.name, 0, "holds no TEC map");
    // A missing or zero count skips this check; a mismatch only warns.
    if (static_cast<int>(file_.maps.size()) != file_.announcedMaps && file_.announcedMaps > 0) {
      file_.warnings.push_back(file_.name + ": holds " + std::to_string(file_.maps.size()) +
                               " maps, its header announces " +
                               std::to_string(file_.announcedMaps) + "; using the maps it holds");
    }
    checkHeaderEpochs();
    chooseStep();
    // Moves file_ out, so a parser can be used for one parse only.
    return std::move(file_);
  }

 private:
  // Columns 1-60 hold the data of a header record, columns 61-80 its label.
  static std::string_view labelOf(std::string_view line) {
    // A line of 60 characters or fewer has no label.
    return line.size() > 60 ? trimmed(line.substr(60)) : std::string_view{};
  }
  // substr keeps the whole line when it is shorter than 60 characters.
  static std::string_view dataOf(std::string_view line) { return line.substr(0, 60); }

  // readRow uses this to tell that a row's values have stopped early at a map record.
  static bool isMapLabel(std::string_view label) {
    for (std::string_view known :
         {"START OF TEC MAP", "END OF TEC MAP", "START OF RMS MAP", "END OF RMS MAP",
          "START OF HEIGHT MAP", "END OF HEIGHT MAP", "EPOCH OF CURRENT MAP",
          "LAT/LON1/LON2/DLON/H", "EXPONENT", "END OF FILE", "COMMENT"}) {
      if (label == known) return true;
    }
    return false;
  }

  InputError error(const std::string& what) const { return lineError(file_.name, line_ + 1, what); }

  bool atEnd() const { return line_ >= lines_.size(); }

  // The numbers of the current record's data columns: at least `count`.
  std::vector<std::string_view> fields(std::string_view label, std::size_t count) const {
    // Extra values beyond `count` are allowed and returned.
    std::vector<std::string_view> found = numberFields(dataOf(lines_[line_]));
    if (found.size() < count) {
      throw error("'" + std::string(label) + "' holds " + std::to_string(found.size()) +
                  " values, " + std::to_string(count) + " expected");
    }
    return found;
  }
  double real(std::string_view field, std::string_view label) const {
    const std::optional<double> value = parseReal(field);
    if (!value) throw error("'" + std::string(field) + "' is not a number in '" + std::string(label) + "'");
    return *value;
  }
  // An integer field; producers also write it as an integral real ("0.00", "7200.0").
  static std::optional<int> wholeNumber(std::string_view field) {
    if (const std::optional<int> value = parseInteger(field)) return value;
    const std::optional<double> real = parseReal(field);
    // Rejects fractions and magnitudes above 2e9, so the cast stays within int. "7200.0" gives
    // 7200, and "0.5" gives nullopt.
    if (!real || *real != std::trunc(*real) || std::fabs(*real) > 2e9) return std::nullopt;
    return static_cast<int>(*real);
  }
  int integer(std::string_view field, std::string_view label) const {
    const std::optional<int> value = wholeNumber(field);
    if (!value) {
      throw error("'" + std::string(field) + "' is not an integer in '" + std::string(label) + "'");
    }
    return *value;
  }
  double epoch(std::string_view label) const {
    const auto f = fields(label, 6);
    CivilTime t;
    t.year = integer(f[0], label);
    t.month = integer(f[1], label);
    t.day = integer(f[2], label);
    t.hour = integer(f[3], label);
    t.minute = integer(f[4], label);
    t.second = integer(f[5], label);
    // Two-digit years of early files: 80-99 are 1980-1999, 0-79 2000-2079.
    if (t.year >= 0 && t.year < 100) t.year += t.year >= 80 ? 1900 : 2000;
    if (!isValidCivilTime(t)) throw error("'" + std::string(label) + "' is not a valid date and time");
    return secondsSince2000(t);
  }

  // Reads first, last and step of a grid axis; returns the node count.
  int axis(std::string_view label, double limit, double& first, double& last, double& step) const {
    const auto f = fields(label, 3);
    first = real(f[0], label);
    last = real(f[1], label);
    step = real(f[2], label);
    if (std::fabs(first) > limit || std::fabs(last) > limit) {
      throw error("'" + std::string(label) + "' lies outside -" + formatNumber(limit) + ".." +
                  formatNumber(limit) + " degrees");
    }
    // A zero step gives -1 steps and fails below. Example: 87.5 to -87.5 by -2.5 gives 70 steps,
    // which is 71 nodes; a step whose sign opposes the direction gives negative steps.
    const double steps = step != 0.0 ? (last - first) / step : -1.0;
    // The !(>=) form also rejects NaN, and the 1e6 cap keeps the rounded count within int.
    if (!(steps >= 1.0) || std::fabs(steps - std::round(steps)) > 1e-6 || steps >= 1e6) {
      throw error("'" + std::string(label) + "': " + formatNumber(first) + " to " +
                  formatNumber(last) + " is not a whole number of steps of " + formatNumber(step));
    }
    return static_cast<int>(std::round(steps)) + 1;
  }

  void readHeader() {
    // The first record names the format.
    while (!atEnd() && trimmed(lines_[line_]).empty()) ++line_;
    if (atEnd() || labelOf(lines_[line_]) != "IONEX VERSION / TYPE") {
      throw error("not an IONEX file: the first record is not 'IONEX VERSION / TYPE'");
    }
    bool haveLatitudes = false, haveLongitudes = false, inAux = false;
    for (; !atEnd(); ++line_) {
      const std::string_view label = labelOf(lines_[line_]);
      // Every line up to and including END OF AUX DATA is skipped without looking at its label.
      if (inAux) {
        inAux = label != "END OF AUX DATA";
        continue;
      }
      if (label == "IONEX VERSION / TYPE") {
        const auto f = numberFields(dataOf(lines_[line_]));
        const std::optional<double> version = f.empty() ? std::nullopt : parseReal(f[0]);
        if (!version) throw error("'IONEX VERSION / TYPE' holds no version number");
        // Accepts 1.0 <= version < 2.0.
        if (*version < 1.0 || *version >= 2.0) {
          throw error("IONEX version " + formatNumber(*version) + " is not read (versions 1.0 and 1.1 are)");
        }
        file_.version = *version;
      } else if (label == "INTERVAL") {
        file_.interval = integer(fields(label, 1)[0], label);
      } else if (label == "# OF MAPS IN FILE") {
        file_.announcedMaps = integer(fields(label, 1)[0], label);
      } else if (label == "MAP DIMENSION") {
        const int dimension = integer(fields(label, 1)[0], label);
        if (dimension == 3) {
          throw error("3-D maps (MAP DIMENSION 3) are not read; use a file of 2-D maps");
        }
        if (dimension != 2) throw error("MAP DIMENSION " + std::to_string(dimension) + ": 2 expected");
      } else if (label == "HGT1 / HGT2 / DHGT") {
        const auto f = fields(label, 3);
        // Throws only when the heights differ and DHGT is nonzero, so "450 450 0" passes.
        if (real(f[0], label) != real(f[1], label) && real(f[2], label) != 0.0) {
          throw error("maps at several heights (HGT1 / HGT2 / DHGT) are 3-D maps, which are not read");
        }
      } else if (label == "LAT1 / LAT2 / DLAT") {
        file_.grid.latCount = axis(label, 90.0, file_.grid.lat1, file_.grid.lat2, file_.grid.dlat);
        haveLatitudes = true;
      } else if (label == "LON1 / LON2 / DLON") {
        file_.grid.lonCount = axis(label, 360.0, file_.grid.lon1, file_.grid.lon2, file_.grid.dlon);
        haveLongitudes = true;
      } else if (label == "EXPONENT") {
        // Becomes the starting scale of every TEC map; without this record it stays -1.
        headerExponent_ = exponent(label);
      } else if (label == "BASE RADIUS") {
        (void)real(fields(label, 1)[0], label);
      } else if (label == "EPOCH OF FIRST MAP") {
        headerFirst_ = epoch(label);
      } else if (label == "EPOCH OF LAST MAP") {
        headerLast_ = epoch(label);
      } else if (label == "START OF AUX DATA") {
        inAux = true;
      } else if (label == "END OF HEADER") {
        if (!haveLatitudes) throw error("the header has no 'LAT1 / LAT2 / DLAT' record");
        if (!haveLongitudes) throw error("the header has no 'LON1 / LON2 / DLON' record");
        // Multiplying in long keeps the product from overflowing int; e.g. 71 x 73 is 5183 nodes.
        if (static_cast<long>(file_.grid.latCount) * file_.grid.lonCount > kMaxNodes) {
          throw error("the maps have more than " + std::to_string(kMaxNodes) + " nodes");
        }
        // The return skips the loop's increment, so this leaves line_ on the first line after the
        // header.
        ++line_;
        return;
      }
      // COMMENT, DESCRIPTION, PGM / RUN BY / DATE and every other label: not used.
    }
    // Reported at the last line's number.
    throw lineError(file_.name, lines_.size(), "the file ends before 'END OF HEADER'");
  }

  int exponent(std::string_view label) const {
    const int value = integer(fields(label, 1)[0], label);
    if (value < -30 || value > 30) throw error("EXPONENT " + std::to_string(value) + " lies outside -30..30");
    return value;
  }

  void readMaps() {
    for (; !atEnd(); ++line_) {
      const std::string_view label = labelOf(lines_[line_]);
      // The map number is only checked to be an integer; maps are numbered by their order in the
      // file.
      if (label == "START OF TEC MAP") {
        (void)integer(fields(label, 1)[0], label);
        readTecMap();
      } else if (label == "START OF RMS MAP" || label == "START OF HEIGHT MAP") {
        // substr(9) strips "START OF ", leaving "RMS MAP" or "HEIGHT MAP", which skipMap prefixes
        // with "END OF ".
        skipMap(label.substr(9));
      } else if (label == "END OF FILE") {
        return;
      } else if (label == "COMMENT" || trimmed(lines_[line_]).empty()) {
        continue;
      } else {
        // Any other label between maps, such as a stray data line, throws.
        throw error("'START OF TEC MAP' or 'END OF FILE' expected");
      }
    }
    // A missing 'END OF FILE' at the very end is tolerated.
  }

  // RMS and height maps have the shape of TEC maps; they are not used.
  void skipMap(std::string_view kind) {
    const std::string end = "END OF " + std::string(kind);
    for (++line_; !atEnd(); ++line_) {
      if (labelOf(lines_[line_]) == end) return;
    }
    throw lineError(file_.name, lines_.size(), "the file ends inside an " + std::string(kind));
  }

  void readTecMap() {
    const IonexGrid& grid = file_.grid;
    const int mapNumber = static_cast<int>(file_.maps.size()) + 1;
    IonexMap map;
    // Values are stored row-major: latitude row r, longitude k at r * lonCount + k.
    map.tec.assign(static_cast<std::size_t>(grid.latCount) * grid.lonCount, 0.0);
    bool haveEpoch = false;
    int rows = 0;
    // An EXPONENT inside a map changes the scale for the rest of that map only; the next map
    // starts again from the header's.
    int scale = headerExponent_;
    for (++line_; !atEnd(); ++line_) {
      const std::string_view label = labelOf(lines_[line_]);
      if (label == "EPOCH OF CURRENT MAP") {
        map.epoch = epoch(label);
        // Epochs must strictly increase from map to map.
        if (!file_.maps.empty() && map.epoch <= file_.maps.back().epoch) {
          throw error("map epoch " + isoMinute(map.epoch) + " is not after the previous map's (" +
                      isoMinute(file_.maps.back().epoch) + ")");
        }
        haveEpoch = true;
      } else if (label == "EXPONENT") {
        scale = exponent(label);  // for the rest of this map
      } else if (label == "LAT/LON1/LON2/DLON/H") {
        if (!haveEpoch) throw error("a latitude row before 'EPOCH OF CURRENT MAP'");
        // Checked before readRow so the row index never runs past the array.
        if (rows == grid.latCount) {
          throw error("more than " + std::to_string(grid.latCount) + " latitude rows in TEC map " +
                      std::to_string(mapNumber));
        }
        // readRow leaves line_ on the row's last value line, and the loop's increment moves past
        // it.
        readRow(map, rows, scale);
        ++rows;
      } else if (label == "END OF TEC MAP") {
        if (!haveEpoch) throw error("TEC map " + std::to_string(mapNumber) + " has no 'EPOCH OF CURRENT MAP'");
        if (rows < grid.latCount) {
          throw error("TEC map " + std::to_string(mapNumber) + " ends after " + std::to_string(rows) +
                      " of " + std::to_string(grid.latCount) + " latitude rows");
        }
        // A map is stored only once it holds an epoch and every row.
        file_.maps.push_back(std::move(map));
        return;
      } else if (label == "COMMENT" || trimmed(lines_[line_]).empty()) {
        continue;
      } else {
        throw error("unexpected line in TEC map " + std::to_string(mapNumber));
      }
    }
    throw lineError(file_.name, lines_.size(),
                    "the file ends inside TEC map " + std::to_string(mapNumber));
  }

  // The LAT/LON1/LON2/DLON/H record at line_ and the values that follow it.
  void readRow(IonexMap& map, int row, int scale) {
    const IonexGrid& grid = file_.grid;
    const std::string_view label = "LAT/LON1/LON2/DLON/H";
    const auto f = fields(label, 5);
    const double latitude = real(f[0], label);
    // The row must lie within 1e-3 degrees of the grid latitude for its index.
    const double expected = grid.latitude(row);
    if (std::fabs(latitude - expected) > 1e-3) {
      throw error("latitude row " + formatNumber(latitude) + ", expected " + formatNumber(expected));
    }
    if (std::fabs(real(f[1], label) - grid.lon1) > 1e-3 || std::fabs(real(f[2], label) - grid.lon2) > 1e-3 ||
        std::fabs(real(f[3], label) - grid.dlon) > 1e-3) {
      throw error("the longitudes of the row differ from 'LON1 / LON2 / DLON'");
    }
    const std::string rowName = "the row at latitude " + formatNumber(latitude);
    // Start of this row's lonCount values inside map.tec.
    double* values = map.tec.data() + static_cast<std::size_t>(row) * grid.lonCount;
    int count = 0;
    // Scaling by a division for negative exponents gives the decimal value
    // correctly rounded (123.4, not 1234 * 0.1).
    const double factor = std::pow(10.0, std::abs(scale));
    while (count < grid.lonCount) {
      ++line_;
      if (atEnd()) {
        throw lineError(file_.name, lines_.size(),
                        "the file ends inside " + rowName + " (" + std::to_string(count) + " of " +
                            std::to_string(grid.lonCount) + " values)");
      }
      const std::string_view line = lines_[line_];
      if (isMapLabel(labelOf(line))) {
        // Reported at the row's last line of values.
        throw lineError(file_.name, line_, rowName + " holds " + std::to_string(count) + " of " +
                    std::to_string(grid.lonCount) + " values");
      }
      for (std::string_view field : numberFields(line)) {
        const std::optional<int> value = wholeNumber(field);
        if (!value) throw error("'" + std::string(field) + "' is not an integer value");
        // Values never carry over into the next row; one too many on a line throws.
        if (count == grid.lonCount) {
          throw error(rowName + " holds more than " + std::to_string(grid.lonCount) + " values");
        }
        values[count++] = *value == kMissing ? std::numeric_limits<double>::quiet_NaN()
                          : scale < 0         ? *value / factor
                                              : *value * factor;
      }
    }
  }

  // The header's epochs and INTERVAL against the maps read: warnings only,
  // since the maps themselves are what is used.
  void checkHeaderEpochs() {
    const auto compare = [&](const std::optional<double>& announced, double actual, const char* label,
                             const char* which) {
      // Only epochs the header actually gave are compared.
      if (announced && *announced != actual) {
        file_.warnings.push_back(file_.name + ": " + label + " is " + isoMinute(*announced) + ", " +
                                 which + " map is of " + isoMinute(actual) + "; using the maps' epochs");
      }
    };
    compare(headerFirst_, file_.maps.front().epoch, "EPOCH OF FIRST MAP", "its first");
    compare(headerLast_, file_.maps.back().epoch, "EPOCH OF LAST MAP", "its last");
    // Without a positive INTERVAL there is nothing to compare the steps with.
    if (file_.interval <= 0.0) return;
    int differing = 0;
    std::size_t first = 0;
    for (std::size_t k = 1; k < file_.maps.size(); ++k) {
      // The post-increment test records only the first differing step. Maps at 0, 7200, 14400 and
      // 18000 s with INTERVAL 7200 give 1 of 3 differing, first 14400 to 18000.
      if (file_.maps[k].epoch - file_.maps[k - 1].epoch != file_.interval && differing++ == 0) first = k;
    }
    if (differing > 0) {
      file_.warnings.push_back(
          file_.name + ": INTERVAL is " + formatNumber(file_.interval) + " s, but " +
          std::to_string(differing) + " of " + std::to_string(file_.maps.size() - 1) +
          " steps between its maps differ (the first: " + isoMinute(file_.maps[first - 1].epoch) + " to " +
          isoMinute(file_.maps[first].epoch) + ")");
    }
  }

  // The time between maps the file is written at: INTERVAL when two of its
  // maps lie that far apart, else the shortest step between its maps (a
  // file of one map: INTERVAL).
  void chooseStep() {
    // Steps of 3600 and 7200 with INTERVAL 7200 give 7200; with INTERVAL 900 they give 3600.
    // Strictly increasing epochs keep every step positive.
    double shortest = 0.0;
    bool headerSeen = false;
    for (std::size_t k = 1; k < file_.maps.size(); ++k) {
      const double step = file_.maps[k].epoch - file_.maps[k - 1].epoch;
      if (shortest == 0.0 || step < shortest) shortest = step;
      headerSeen = headerSeen || step == file_.interval;
    }
    file_.step = headerSeen || file_.maps.size() == 1 ? file_.interval : shortest;
  }

  std::vector<std::string_view> lines_;
  std::size_t line_ = 0;  // index of the current line (its number is line_ + 1)
  std::optional<double> headerFirst_, headerLast_;  // EPOCH OF FIRST / LAST MAP
  int headerExponent_ = -1;
  IonexFile file_;
};

}  // namespace

// The parser is a temporary, so its views into `text` live only during this call.
IonexFile parseIonex(std::string_view text, const std::string& name) {
  return IonexParser(text, name).parse();
}

IonexFile readIonex(const std::string& name) {
  // `text` stays alive through parseIonex, whose parser refers to it.
  const std::string text = readInputFile(name);
  return parseIonex(text, name);
}

}  // namespace vprf
