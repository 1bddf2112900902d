#pragma once
// Loader of the activity index file (VPRF.SFK): one record per day of
// 12 integers — year, month, day, the eight three-hour values (00-03 UT
// first) and the daily value, all in tenths of the index — read until the
// end of the file or the first malformed record.
#include <cstdint>
#include <string>

#include "modeldata/model_tables.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

// Clears `table`, then fills it from the file. loadStatus is 0 when the file
// exists (whatever it holds) and 1000 when it does not; recordCount (the
// records stored) is left untouched for a missing file. A record whose date
// lies outside the table (years 1900-2199, months 1-12, days 1-31) is skipped
// and not counted. Items missing from a record (a slash, null values) keep
// what the previous record left in them, 0 for the first record.
void loadIndexTable(UnitTable& units, int unit, const std::string& fileName, IndexTable& table,
                    std::int32_t& recordCount, std::int32_t& loadStatus);

}  // namespace vprf
