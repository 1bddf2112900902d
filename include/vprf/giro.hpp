#pragma once
// Ionosonde characteristics exported as text from the GIRO Digital Ionogram
// DataBase (DIDBase): the station from the '# Location:' comment and, per
// record, the time, the autoscaling confidence score, foF2 and hmF2. The
// rules the reader applies are listed in docs/real-data.md. Times are
// seconds since 2000-01-01 00:00 UTC (vprf/time.hpp); plain, gzip and
// compress files are read alike.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vprf {

struct GiroStation {
  std::string code;         // URSI code, e.g. "RL052" (empty when not given)
  std::string name;         // e.g. "CHILTON"
  double latitude = 0.0;    // degrees north
  double longitude = 0.0;   // degrees east, -180 < longitude <= 180
};

// Confidence scores with a meaning of their own.
inline constexpr int kManualScaling = 999;
inline constexpr int kUnknownConfidence = -1;

struct GiroRecord {
  double time = 0.0;      // seconds since 2000-01-01 00:00 UTC
  int confidence = kUnknownConfidence;
  double foF2 = 0.0;      // MHz, NaN for '---'
  double hmF2 = 0.0;      // km, NaN for '---'
  std::size_t line = 0;   // line number in the file
};

struct GiroFile {
  std::string name;
  GiroStation station;
  std::vector<GiroRecord> records;  // in time order
  int duplicates = 0;               // records at the time of the one before, left out
  // True when the export reports an error instead of data ('ERROR: ...' or
  // '# STATUS: ERROR'); `noDataReason` then holds that line.
  bool noData = false;
  std::string noDataReason;
};

// Reads an export; a malformed line throws InputError "NAME:LINE: what is wrong".
GiroFile readGiro(const std::string& name);
// The same from text already in memory, reported under `name`.
GiroFile parseGiro(std::string_view text, const std::string& name);

}  // namespace vprf
