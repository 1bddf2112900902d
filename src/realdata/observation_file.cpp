#include <vprf/observations.hpp>

#include <netcdf.h>
#include <netcdf_mem.h>

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "realdata/input_file.hpp"
#include "realdata/record_text.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

PointsLeftOut& PointsLeftOut::operator+=(const PointsLeftOut& other) {
  missing += other.missing;
  offTheGlobe += other.offTheGlobe;
  heightOutside += other.heightOutside;
  densityNotPositive += other.densityNotPositive;
  densityTooLarge += other.densityTooLarge;
  return *this;
}

namespace {

// Keeps a point that can be compared, else counts it under its first reason.
// `missing` tells a value the file marks as missing (NaN included).
void keepOrCount(ObservationFile& file, const ObservedPoint& p, bool missing) {
  ++file.pointsRead;
  PointsLeftOut& out = file.leftOut;
  if (missing || !std::isfinite(p.latitude) || !std::isfinite(p.longitude) || !std::isfinite(p.height) ||
      !std::isfinite(p.density)) {
    ++out.missing;
  } else if (p.latitude < -90.0 || p.latitude > 90.0 || p.longitude < -180.0 || p.longitude > 360.0) {
    ++out.offTheGlobe;
  } else if (p.density <= 0.0) {
    ++out.densityNotPositive;
  } else if (p.density > kLargestDensity) {
    ++out.densityTooLarge;
  } else if (p.height < kLowestObservation || p.height > kHighestObservation) {
    ++out.heightOutside;
  } else {
    file.points.push_back(p);
  }
}

// ---------------------------------------------------------------- ionPrf

// The variables of a level, in the order of ObservedPoint's fields.
constexpr std::array<const char*, 4> kIonPrfVariables = {"GEO_lat", "GEO_lon", "MSL_alt", "ELEC_dens"};
constexpr std::array<const char*, 6> kIonPrfTime = {"year", "month", "day", "hour", "minute", "second"};

// Whether the header of a classic netCDF file (CDF-1, CDF-2, CDF-5) fits in
// the file: every count, name and attribute value within its bytes.
// netCDF-C trusts the header's lengths and allocates what they say before it
// reads (a damaged name length asks for gigabytes); it only sees headers
// that passed here.
class ClassicHeader {
 public:
  explicit ClassicHeader(std::string_view content) : bytes_(content) {}

  bool fits() {
    if (bytes_.size() < 4 || bytes_.substr(0, 3) != "CDF") return false;
    const char version = bytes_[3];
    if (version != 1 && version != 2 && version != 5) return false;
    wide_ = version == 5;
    at_ = 4;
    std::uint64_t records = 0;
    if (!count(records)) return false;
    // Dimensions: a name and a length each.
    std::uint64_t dimensions = 0;
    if (!list(10, dimensions)) return false;
    for (std::uint64_t k = 0; k < dimensions; ++k) {
      std::uint64_t length = 0;
      if (!name() || !count(length)) return false;
    }
    if (!attributes()) return false;
    std::uint64_t variables = 0;
    if (!list(11, variables)) return false;
    for (std::uint64_t k = 0; k < variables; ++k) {
      std::uint64_t rank = 0, type = 0, size = 0, begin = 0;
      if (!name() || !count(rank) || rank > dimensions) return false;
      for (std::uint64_t d = 0; d < rank; ++d) {
        std::uint64_t id = 0;
        if (!count(id) || id >= dimensions) return false;
      }
      // A type netCDF-C gives no size to makes it divide by zero.
      if (!attributes() || !word(type) || !knownType(type) || !count(size) ||
          !(version == 1 ? word(begin) : quad(begin))) {
        return false;
      }
    }
    return true;
  }

 private:
  bool word(std::uint64_t& value) {
    if (bytes_.size() - at_ < 4) return false;
    value = 0;
    for (int k = 0; k < 4; ++k) value = value << 8 | static_cast<unsigned char>(bytes_[at_++]);
    return true;
  }
  bool quad(std::uint64_t& value) {
    std::uint64_t high = 0, low = 0;
    if (!word(high) || !word(low)) return false;
    value = high << 32 | low;
    return true;
  }
  bool count(std::uint64_t& value) { return wide_ ? quad(value) : word(value); }
  bool skip(std::uint64_t length) {
    if (length > bytes_.size() - at_) return false;
    at_ += static_cast<std::size_t>(length);
    return true;
  }
  // A name: its length, then its bytes padded to 4.
  bool name() {
    std::uint64_t length = 0;
    return count(length) && length <= bytes_.size() && skip((length + 3) / 4 * 4);
  }
  // The tag of a list (or 0 for an absent one) and its element count.
  bool list(std::uint64_t tag, std::uint64_t& elements) {
    std::uint64_t found = 0;
    if (!word(found) || !count(elements) || (found != tag && found != 0) || (found == 0 && elements != 0)) {
      return false;
    }
    // Each element takes at least 4 bytes.
    return elements <= (bytes_.size() - at_) / 4;
  }
  // The external types of the format: 1 to 6, and 7 to 11 in CDF-5.
  bool knownType(std::uint64_t type) const { return type >= 1 && type <= (wide_ ? 11u : 6u); }
  bool attributes() {
    std::uint64_t entries = 0;
    if (!list(12, entries)) return false;
    for (std::uint64_t k = 0; k < entries; ++k) {
      std::uint64_t type = 0, values = 0;
      if (!name() || !word(type) || !count(values)) return false;
      // Bytes of one value of the external types 1 to 11.
      static constexpr std::uint64_t kSizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
      if (!knownType(type) || values > bytes_.size()) return false;
      if (!skip((values * kSizes[type] + 3) / 4 * 4)) return false;
    }
    return true;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool wide_ = false;
};

// Zero bytes after a netCDF file's content in memory (see NetcdfInput).
constexpr std::size_t kMemoryPadding = 8;

// An open netCDF dataset, closed with the reader.
class NetcdfInput {
 public:
  NetcdfInput(std::string content, const std::string& name) : content_(std::move(content)), name_(name) {
    // netCDF-C's in-memory reader refuses some classic files that end
    // exactly with their last value (the file reads, the same bytes in
    // memory do not: "Operation not permitted"). Bytes after the last value
    // are no part of the format; only a file cut within its last 8 bytes
    // would read zeros there instead of failing.
    if (content_.substr(0, 3) == "CDF" && !ClassicHeader(content_).fits()) {
      throw lineError(name, 0, "not a readable netCDF file, damaged or cut short (its header does not fit in it)");
    }
    content_.append(kMemoryPadding, '\0');
    const int status = nc_open_mem(name.c_str(), NC_NOWRITE, content_.size(), content_.data(), &id_);
    if (status != NC_NOERR) throw lineError(name, 0, std::string("not a readable netCDF file, damaged or cut short (netCDF: ") +
                                                          nc_strerror(status) + ")");
  }
  ~NetcdfInput() { nc_close(id_); }
  NetcdfInput(const NetcdfInput&) = delete;
  NetcdfInput& operator=(const NetcdfInput&) = delete;

  // A numeric global attribute holding one value.
  double globalNumber(const char* attribute) const {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(id_, NC_GLOBAL, attribute, &type, &length) != NC_NOERR) {
      throw fault(std::string("no global attribute '") + attribute + "' (the time of the profile)");
    }
    double value = 0.0;
    if (type == NC_CHAR || type == NC_STRING || length != 1 ||
        nc_get_att_double(id_, NC_GLOBAL, attribute, &value) != NC_NOERR) {
      throw fault(std::string("global attribute '") + attribute + "' is not one number");
    }
    return value;
  }

  // A one-dimensional numeric variable's values; `missing` marks the fill
  // values and those outside the variable's valid range.
  std::vector<double> variable(const char* variableName, std::vector<bool>& missing) const {
    int var = 0;
    if (nc_inq_varid(id_, variableName, &var) != NC_NOERR) {
      throw fault(std::string("no variable '") + variableName +
                  "' (an ionPrf file holds MSL_alt, GEO_lat, GEO_lon and ELEC_dens)");
    }
    nc_type type = NC_NAT;
    int dimensions = 0;
    int dimension = 0;
    if (nc_inq_vartype(id_, var, &type) != NC_NOERR || nc_inq_varndims(id_, var, &dimensions) != NC_NOERR ||
        dimensions != 1 || type == NC_CHAR || type == NC_STRING || type > NC_STRING) {
      throw fault(std::string("variable '") + variableName + "' is not a list of numbers");
    }
    std::size_t length = 0;
    if (nc_inq_vardimid(id_, var, &dimension) != NC_NOERR || nc_inq_dimlen(id_, dimension, &length) != NC_NOERR) {
      throw fault(std::string("variable '") + variableName + "' has no readable length");
    }
    // Far more levels than any profile: a damaged length, not a reason to
    // reserve gigabytes.
    if (length > content_.size()) throw fault(std::string("variable '") + variableName + "' is longer than the file");
    std::vector<double> values(length);
    if (length > 0 && nc_get_var_double(id_, var, values.data()) != NC_NOERR) {
      throw fault(std::string("variable '") + variableName + "' cannot be read (a truncated file?)");
    }
    std::optional<double> fill, low, high;
    double one = 0.0;
    std::size_t count = 0;
    if (nc_inq_attlen(id_, var, "_FillValue", &count) == NC_NOERR && count == 1 &&
        nc_get_att_double(id_, var, "_FillValue", &one) == NC_NOERR) fill = one;
    std::array<double, 2> range{};
    if (nc_inq_attlen(id_, var, "valid_range", &count) == NC_NOERR && count == 2 &&
        nc_get_att_double(id_, var, "valid_range", range.data()) == NC_NOERR) {
      low = range[0];
      high = range[1];
    }
    if (nc_inq_attlen(id_, var, "valid_min", &count) == NC_NOERR && count == 1 &&
        nc_get_att_double(id_, var, "valid_min", &one) == NC_NOERR) low = one;
    if (nc_inq_attlen(id_, var, "valid_max", &count) == NC_NOERR && count == 1 &&
        nc_get_att_double(id_, var, "valid_max", &one) == NC_NOERR) high = one;
    // The attributes are of the variable's type: compare in it, as the
    // netCDF conventions do (a float -999 fill against the float values).
    const auto same = [type](double a, double b) {
      return type == NC_FLOAT ? static_cast<float>(a) == static_cast<float>(b) : a == b;
    };
    missing.assign(length, false);
    for (std::size_t k = 0; k < length; ++k) {
      const double v = values[k];
      missing[k] = !std::isfinite(v) || (fill && same(v, *fill)) || (low && v < *low && !same(v, *low)) ||
                   (high && v > *high && !same(v, *high));
    }
    return values;
  }

  InputError fault(const std::string& what) const { return lineError(name_, 0, what); }

 private:
  std::string content_;
  std::string name_;
  int id_ = -1;
};

bool isNetcdf(std::string_view content) {
  return content.substr(0, 3) == "CDF" || content.substr(0, 8) == "\x89HDF\r\n\x1a\n";
}

// ---------------------------------------------------------------- CSV

constexpr std::array<std::string_view, 5> kTableColumns = {"time", "latitude", "longitude", "height",
                                                           "density"};

std::vector<std::string_view> csvFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t comma = line.find(',');
    fields.push_back(trimmed(line.substr(0, comma)));
    if (comma == std::string_view::npos) return fields;
    line.remove_prefix(comma + 1);
  }
}

bool isMissingText(std::string_view field) {
  return field.empty() || field == "nan" || field == "NaN" || field == "NAN";
}

}  // namespace

ObservationFile parseIonPrf(const std::string& content, const std::string& name) {
  ObservationFile file;
  file.name = name;
  const NetcdfInput input(content, name);
  CivilTime t;
  std::array<double, 6> fields{};
  for (std::size_t k = 0; k < kIonPrfTime.size(); ++k) fields[k] = input.globalNumber(kIonPrfTime[k]);
  for (std::size_t k = 0; k < 5; ++k) {
    if (fields[k] != std::floor(fields[k]) || std::fabs(fields[k]) > 1e6) {
      throw input.fault(std::string("global attribute '") + kIonPrfTime[k] + "' is not a whole number");
    }
  }
  t.year = static_cast<std::int32_t>(fields[0]);
  t.month = static_cast<std::int32_t>(fields[1]);
  t.day = static_cast<std::int32_t>(fields[2]);
  t.hour = static_cast<std::int32_t>(fields[3]);
  t.minute = static_cast<std::int32_t>(fields[4]);
  t.second = fields[5];
  if (!std::isfinite(t.second) || !isValidCivilTime(t) || t.hour == 24) {
    throw input.fault("global attributes year, month, day, hour, minute and second are no valid UTC time");
  }
  const double time = secondsSince2000(t);
  std::array<std::vector<double>, 4> values;
  std::array<std::vector<bool>, 4> missing;
  for (std::size_t k = 0; k < kIonPrfVariables.size(); ++k) {
    values[k] = input.variable(kIonPrfVariables[k], missing[k]);
    if (values[k].size() != values[0].size()) {
      throw input.fault(std::string("variable '") + kIonPrfVariables[k] + "' holds " +
                        std::to_string(values[k].size()) + " values, '" + kIonPrfVariables[0] + "' " +
                        std::to_string(values[0].size()));
    }
  }
  file.profiles = 1;
  for (std::size_t level = 0; level < values[0].size(); ++level) {
    const ObservedPoint p{time, values[0][level], values[1][level], values[2][level], values[3][level], 0};
    keepOrCount(file, p, missing[0][level] || missing[1][level] || missing[2][level] || missing[3][level]);
  }
  return file;
}

ObservationFile parsePointTable(std::string_view content, const std::string& name) {
  ObservationFile file;
  file.name = name;
  std::array<std::size_t, kTableColumns.size()> column{};
  std::size_t fieldCount = 0;
  bool header = false;
  std::optional<double> lastTime;
  std::size_t number = 0;
  // Lines without CR and without the byte order mark spreadsheets write.
  for (const std::string_view line : textLines(content)) {
    ++number;
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::vector<std::string_view> fields = csvFields(text);
    if (!header) {
      for (std::size_t c = 0; c < kTableColumns.size(); ++c) {
        column[c] = fields.size();
        for (std::size_t f = 0; f < fields.size(); ++f) {
          if (fields[f] == kTableColumns[c]) column[c] = f;
        }
        if (column[c] == fields.size()) {
          throw lineError(name, number, "the header names no column '" + std::string(kTableColumns[c]) +
                                            "' (it needs time, latitude, longitude, height and density)");
        }
      }
      fieldCount = fields.size();
      header = true;
      continue;
    }
    if (fields.size() != fieldCount) {
      throw lineError(name, number, std::to_string(fields.size()) + " fields where the header names " +
                                        std::to_string(fieldCount));
    }
    const std::optional<double> time = parseIsoTime(fields[column[0]]);
    if (!time) {
      throw lineError(name, number, "time '" + std::string(fields[column[0]]) +
                                        "' is not an ISO 8601 UTC time YYYY-MM-DDTHH:MM:SS");
    }
    std::array<double, 4> v{};
    bool missing = false;
    for (std::size_t c = 1; c < kTableColumns.size(); ++c) {
      const std::string_view field = fields[column[c]];
      if (isMissingText(field)) {
        missing = true;
        v[c - 1] = 0.0;
        continue;
      }
      const std::optional<double> value = parseReal(field);
      if (!value) {
        throw lineError(name, number, std::string(kTableColumns[c]) + " '" + std::string(field) +
                                          "' is not a number");
      }
      v[c - 1] = *value;
    }
    if (!lastTime || *lastTime != *time) ++file.profiles;
    lastTime = time;
    keepOrCount(file, {*time, v[0], v[1], v[2], v[3], file.profiles - 1}, missing);
  }
  if (!header) throw lineError(name, 0, "empty: no header line naming time, latitude, longitude, height, density");
  return file;
}

ObservationFile readIonPrf(const std::string& name) { return parseIonPrf(readInputFile(name), name); }

ObservationFile readPointTable(const std::string& name) { return parsePointTable(readInputFile(name), name); }

ObservationFile readObservations(const std::string& name) {
  const std::string content = readInputFile(name);
  return isNetcdf(content) ? parseIonPrf(content, name) : parsePointTable(content, name);
}

}  // namespace vprf
