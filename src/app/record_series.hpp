#pragma once
// Station series (input kinds 0 and 1): every record is profiled at once and
// written as an output line, or kept in the station table.
#include <cstdint>

#include "model/profile_model.hpp"

namespace vprf {

struct RunState;

enum class SeriesEnd {
  EndOfInput,  // the input was read to its end
  RowLimit,    // the station table limit was passed: the job ends at once
};

// Works through the job input (unit 12) with records of five integers and
// seven reals (kind 0) or twelve reals (kind 1). Writes output lines or the
// table listing on unit 10 and warnings on the console. For units digit 2 or
// more it returns at the end of input with the table filled; the caller hands
// the job to the batch profiler.
SeriesEnd runRecordSeries(RunState& run, int inputKind);

// Smallest TEC (TEC units) a record is fitted with.
inline constexpr double kRecordTecFloor = 0.7;
// Magnetic latitude that makes the fit take it from the latitude map.
inline constexpr double kMagneticLatitudeFromMap = -100.0;

// The fit's inputs from a record as read (stamp 1-5; values 2-8 latitude,
// longitude, foF2, hmF2, carried value A, TEC, carried value B): no seconds,
// A and B into values 10 and 11, the magnetic latitude from the map, the
// TEC at least kRecordTecFloor into value 6. fitRecord then fits it.
void prepareRecord(RecordStamp& stamp, RecordValues& values);

}  // namespace vprf
