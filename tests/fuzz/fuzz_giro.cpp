// Fuzz target: the GIRO DIDBase export reader over the input (plain, gzip
// or compress). A malformed file ends in an InputError; records come out in
// time order with a known confidence score; nothing may crash or read
// outside a line.
#include <cmath>
#include <cstdint>
#include <string>

#include <vprf/giro.hpp>
#include "realdata/input_file.hpp"
#include <vprf/errors.hpp>

using namespace vprf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  GiroFile file;
  try {
    file = parseGiro(uncompressedContent({reinterpret_cast<const char*>(data), size}, "fuzz.txt"), "fuzz.txt");
  } catch (const InputError&) {
    return 0;
  }
  if (file.noData && !file.records.empty()) __builtin_trap();
  if (!(file.station.longitude > -180.0 && file.station.longitude <= 180.0) && !file.records.empty()) __builtin_trap();
  for (std::size_t k = 0; k < file.records.size(); ++k) {
    const GiroRecord& r = file.records[k];
    if (k > 0 && !(r.time > file.records[k - 1].time)) __builtin_trap();
    if (r.confidence != kManualScaling && (r.confidence < kUnknownConfidence || r.confidence > 100)) __builtin_trap();
  }
  return 0;
}
