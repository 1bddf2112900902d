/*
 * Parses a station's text export into a GiroFile: the station position and code, then one record
 * per data line with its time, foF2, hmF2 and confidence. Lines are scanned in order; comment
 * lines give the location, an error status and the column header, and the header is only parsed
 * when the first data line arrives. Each data line is split into words and matched against the
 * header's value columns and their optional qualifier columns. Records must come in non-decreasing
 * time order, and an error status ends the parse with a no-data answer. readGiro reads the file's
 * text and hands it to parseGiro.
 */
#include <vprf/giro.hpp>

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "realdata/input_file.hpp"
#include "realdata/record_text.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

namespace {

constexpr std::string_view kNoValue = "---";

// Splits on spaces and tabs, so runs of blanks give no empty words; k reaches text.size() so a
// word that ends the text is still flushed. Example: " a\tbc " gives "a" and "bc".
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t start = std::string_view::npos;
  for (std::size_t k = 0; k <= text.size(); ++k) {
    const bool blank = k == text.size() || text[k] == ' ' || text[k] == '\t';
    if (blank && start != std::string_view::npos) {
      found.push_back(text.substr(start, k - start));
      start = std::string_view::npos;
    } else if (!blank && start == std::string_view::npos) {
      start = k;
    }
  }
  return found;
}

// substr clamps to the text's length, so a prefix longer than the text compares unequal instead of
// throwing.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A value column of the export and whether a qualifier column follows it.
struct Column {
  std::string name;
  bool qualified = false;
};

class GiroParser {
 public:
  GiroParser(std::string_view text, const std::string& name) : lines_(textLines(text)) {
    file_.name = name;
  }

  GiroFile parse() {
    std::size_t headerLine = 0;  // the last comment line that names the columns
    for (std::size_t k = 0; k < lines_.size(); ++k) {
      // number_ is the 1-based number of the current line; error() reports it.
      number_ = k + 1;
      const std::string_view line = trimmed(lines_[k]);
      if (line.empty()) continue;
      if (line.front() == '#') {
        const std::string_view comment = trimmed(line.substr(1));
        // The 9 characters of "Location:" are skipped; a later location line overwrites the
        // station.
        if (startsWith(comment, "Location:")) readLocation(comment.substr(9));
        // "# STATUS: ERROR (No measurement data found ...)"
        if (startsWith(comment, "STATUS:") && startsWith(trimmed(comment.substr(7)), "ERROR")) {
          return noData(std::string(line));
        }
        const std::vector<std::string_view> names = words(comment);
        // Kept 1-based so that 0 means no header was seen; the last such line before the first
        // data line wins, and a header after data is ignored because columns_ is then filled.
        if (!names.empty() && names[0] == "Time") headerLine = k + 1;
        continue;
      }
      // An uncommented ERROR line ends the parse as no data too.
      if (startsWith(line, "ERROR")) return noData(std::string(line));
      if (columns_.empty()) {
        // The location must come before the first data line.
        if (!haveLocation_) throw error("no '# Location:' line before the data");
        readColumnHeader(headerLine);
      }
      readRecord(line);
    }
    // An empty export, or one of comments alone, is an answer without data.
    if (columns_.empty()) return noData(lines_.empty() ? "an empty file" : "no data lines");
    return std::move(file_);
  }

 private:
  InputError error(const std::string& what) const { return lineError(file_.name, number_, what); }

  // Records read so far are dropped, so a no-data answer never carries partial data; file_ is
  // moved out, so a parser yields one result.
  GiroFile noData(std::string reason) {
    file_.noData = true;
    file_.noDataReason = std::move(reason);
    file_.records.clear();
    return std::move(file_);
  }

  // The station in either style of the export:
  //   " GEO 51.6N 358.7E, URSI-Code RL052 CHILTON"
  //   " GEO ( 50.0 N    14.6 E ), URSI-Code PQ052, PRUHONICE"
  // Latitudes N or S; longitudes E or W, 0-360 E or signed.
  void readLocation(std::string_view text) {
    // Everything before the code is the position; with no code found, substr takes the whole text.
    const std::size_t codeAt = text.find("URSI-Code");
    std::string position(text.substr(0, codeAt));
    // Blanking brackets and commas lets both export styles split into the same words.
    for (char& c : position) {
      if (c == '(' || c == ')' || c == ',') c = ' ';
    }
    // The coordinates, each with its hemisphere letter, which may stand apart.
    std::vector<std::string> coordinates;
    for (std::string_view w : words(position)) {
      if (coordinates.empty() && w == "GEO") continue;
      // A lone letter after a number joins it: "50.0", "N" becomes "50.0N"; a letter after a word
      // that already ends in a letter starts a new word.
      if (w.size() == 1 && !coordinates.empty() && std::isalpha(static_cast<unsigned char>(w[0])) &&
          !std::isalpha(static_cast<unsigned char>(coordinates.back().back()))) {
        coordinates.back() += w;
      } else {
        coordinates.emplace_back(w);
      }
    }
    const auto coordinate = [](std::string_view field, char positive, char negative,
                               double lowest, double highest) -> std::optional<double> {
      // The last character must be one of the two hemisphere letters; the rest must parse as a
      // real within the range, and the negative hemisphere flips the sign. Example: "358.7E" gives
      // 358.7.
      if (field.size() < 2) return std::nullopt;
      const char hemisphere = field.back();
      if (hemisphere != positive && hemisphere != negative) return std::nullopt;
      const std::optional<double> value = parseReal(field.substr(0, field.size() - 1));
      if (!value || *value < lowest || *value > highest) return std::nullopt;
      return hemisphere == positive ? *value : -*value;
    };
    // Exactly two coordinates are required; any extra word before the code makes both fail.
    const std::optional<double> latitude =
        coordinates.size() == 2 ? coordinate(coordinates[0], 'N', 'S', -90.0, 90.0) : std::nullopt;
    const std::optional<double> longitude =
        coordinates.size() == 2 ? coordinate(coordinates[1], 'E', 'W', -360.0, 360.0) : std::nullopt;
    if (!latitude || !longitude) {
      throw error("the station position in '# Location:' cannot be read (e.g. 'GEO 51.6N 358.7E')");
    }
    file_.station.latitude = *latitude;
    // Longitudes east of 180 degrees lie west of Greenwich: -180 < longitude <= 180.
    double east = std::fmod(*longitude, 360.0);
    if (east > 180.0) east -= 360.0;
    if (east <= -180.0) east += 360.0;
    file_.station.longitude = east;
    if (codeAt != std::string_view::npos) {
      // "URSI-Code RL052 CHILTON" or "URSI-Code PQ052, PRUHONICE".
      std::string rest(text.substr(codeAt + 9));
      const std::size_t comma = rest.find(',');
      if (comma != std::string::npos) rest[comma] = ' ';
      const std::vector<std::string_view> w = words(rest);
      if (!w.empty()) file_.station.code = std::string(w[0]);
      std::string name;
      for (std::size_t n = 1; n < w.size(); ++n) name += (name.empty() ? "" : " ") + std::string(w[n]);
      file_.station.name = name;
    }
    // Only set after the position parsed, since a failure throws first.
    haveLocation_ = true;
  }

  // "#Time  CS  foF2 QD  hmF2 QD": the columns in the order of the data.
  // `headerLine` counts from 1; 0 when no comment line names the columns.
  void readColumnHeader(std::size_t headerLine) {
    if (headerLine == 0) throw error("no column header ('#Time CS foF2 QD hmF2 QD ...') before the data");
    // substr(1) drops the '#'; the loop starts at 1 to skip the time column's name.
    const std::vector<std::string_view> names = words(trimmed(lines_[headerLine - 1]).substr(1));
    for (std::size_t k = 1; k < names.size(); ++k) {
      // QD marks the value column before it as qualified; a QD first or two in a row is an error.
      if (names[k] == "QD") {
        if (columns_.empty() || columns_.back().qualified) {
          throw lineError(file_.name, headerLine, "a 'QD' column that follows no value column");
        }
        columns_.back().qualified = true;
      } else {
        columns_.push_back({std::string(names[k]), false});
        // Indices count value columns only, not QD; a name repeated in the header keeps its last
        // index.
        if (names[k] == "CS") confidenceColumn_ = static_cast<int>(columns_.size()) - 1;
        if (names[k] == "foF2") foF2Column_ = static_cast<int>(columns_.size()) - 1;
        if (names[k] == "hmF2") hmF2Column_ = static_cast<int>(columns_.size()) - 1;
      }
    }
    // foF2 and hmF2 are required; without a CS column confidenceColumn_ stays -1 and no score is
    // read.
    if (foF2Column_ < 0) throw lineError(file_.name, headerLine, "the column header names no foF2 column");
    if (hmF2Column_ < 0) throw lineError(file_.name, headerLine, "the column header names no hmF2 column");
  }

  void readRecord(std::string_view line) {
    const std::vector<std::string_view> w = words(line);
    GiroRecord record;
    record.line = number_;
    // The line is non-empty after trimming, so w[0] exists.
    const std::optional<double> time = parseIsoTime(w[0]);
    if (!time) throw error("'" + std::string(w[0]) + "' is not a UTC time (e.g. 2017-03-15T00:07:30.000Z)");
    record.time = *time;

    // The field count when every qualifier is present. Example: "Time CS foF2 QD hmF2 QD" gives
    // CS, foF2 and hmF2, two qualified, so 5.
    std::size_t slots = 0;
    for (const Column& c : columns_) slots += c.qualified ? 2 : 1;
    // Every qualifier present: the fields stand in the header's places.
    // Otherwise a qualifier is the field after a value that is no number
    // and not '---' (an export may leave a qualifier empty).
    const bool positional = w.size() - 1 == slots;
    std::size_t at = 1;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      if (at >= w.size()) {
        throw error(std::to_string(w.size() - 1) + " fields after the time, the column header names " +
                    std::to_string(slots));
      }
      const std::string_view field = w[at++];
      // '---' leaves the value NaN, marking it missing.
      double value = std::numeric_limits<double>::quiet_NaN();
      if (field != kNoValue) {
        const std::optional<double> number = parseReal(field);
        if (!number) {
          throw error("'" + std::string(field) + "' is not a number in column " + columns_[c].name);
        }
        value = *number;
      }
      // The field already parsed as a real; it must also parse as an integer and fall in the
      // accepted set of scores.
      if (static_cast<int>(c) == confidenceColumn_ && field != kNoValue) {
        const std::optional<int> score = parseInteger(field);
        if (!score || !(*score == kManualScaling || (*score >= kUnknownConfidence && *score <= 100))) {
          throw error("confidence score '" + std::string(field) + "' is not 0-100, 999 or -1");
        }
        record.confidence = *score;
      }
      if (static_cast<int>(c) == foF2Column_) record.foF2 = value;
      if (static_cast<int>(c) == hmF2Column_) record.hmF2 = value;
      // A qualifier's text is skipped, never stored. Without all qualifiers a numeric next word is
      // the next column's value, not a qualifier.
      if (columns_[c].qualified && at < w.size() &&
          (positional || (w[at] != kNoValue && !parseReal(w[at])))) {
        ++at;
      }
    }
    // Words left over after the last column mean more fields than the header names.
    if (at != w.size()) {
      throw error(std::to_string(w.size() - 1) + " fields after the time, the column header names " +
                  std::to_string(slots));
    }
    // An earlier time than the last kept record's throws; an equal time is counted as a duplicate
    // and dropped, so the first of equal times is kept.
    if (!file_.records.empty()) {
      const double previous = file_.records.back().time;
      if (record.time < previous) {
        throw error("time " + std::string(w[0]) + " is before the previous record's");
      }
      if (record.time == previous) {
        ++file_.duplicates;
        return;
      }
    }
    file_.records.push_back(record);
  }

  std::vector<std::string_view> lines_;
  std::size_t number_ = 0;
  bool haveLocation_ = false;
  std::vector<Column> columns_;
  // -1 means the header names no such column.
  int confidenceColumn_ = -1, foF2Column_ = -1, hmF2Column_ = -1;
  GiroFile file_;
};

}  // namespace

// A fresh parser per call, since parse() moves its result out.
GiroFile parseGiro(std::string_view text, const std::string& name) {
  return GiroParser(text, name).parse();
}

GiroFile readGiro(const std::string& name) {
  // The text stays alive for the whole parse, which works on views of its lines.
  const std::string text = readInputFile(name);
  return parseGiro(text, name);
}

}  // namespace vprf
