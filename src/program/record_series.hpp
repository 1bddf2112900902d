#pragma once
// Station series (input kinds 0 and 1): every record is profiled at once and
// written as an output line, or kept in the station table.
#include <cstdint>

#include "common/one_based.hpp"

namespace vprf {

struct RunState;

// The thirty values of a record line, numbered as the line lists them. It is
// also the state the reads of a series start from.
using RecordLineValues = OneBased<double, 30>;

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

}  // namespace vprf
