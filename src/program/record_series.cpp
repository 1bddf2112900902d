#include "program/record_series.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/calendar.hpp"
#include "common/parallel_for.hpp"
#include "program/printed_profile.hpp"
#include "program/run_state.hpp"
#include "textio/list_input.hpp"

namespace vprf {

namespace {

// Rows kept per job by the per-record modes (the table itself holds more).
constexpr std::int32_t kSeriesRowLimit = 29000;
// Records read ahead per worker before a block is fitted and written.
constexpr std::size_t kRecordsPerWorker = 64;

constexpr std::string_view kFoF2Warning = " Warning foF2; adjust profile ";
constexpr std::string_view kHmF2Warning = " Warning hmF2; adjust profile ";
constexpr std::string_view kHsWarning = " Warning  Hs ; adjust profile ";
constexpr std::string_view kTHWarning = " Warning  tH ; adjust profile ";

enum class ReadResult { Record, Unreadable, End };

constexpr std::size_t kRecordTargetCount = 12;
constexpr std::uint64_t kAllTargets = (std::uint64_t{1} << kRecordTargetCount) - 1;

// The read targets of a record: kind 1 twelve reals into values 1-12 of the
// line, kind 0 the five stamp fields and values 2-8.
std::array<ListTarget, kRecordTargetCount> recordTargets(int inputKind, DateStamp& stamp,
                                                         RecordLineValues& v) {
  if (inputKind == 1) {
    return {&v(1), &v(2), &v(3), &v(4), &v(5), &v(6), &v(7), &v(8), &v(9), &v(10), &v(11), &v(12)};
  }
  return {&stamp.year, &stamp.month, &stamp.day, &stamp.hour, &stamp.minute, &v(2),
          &v(3),       &v(4),        &v(5),      &v(6),       &v(7),         &v(8)};
}

// Copies the targets marked in `assigned` from one record to another.
void copyAssigned(int inputKind, std::uint64_t assigned, DateStamp& fromStamp,
                  RecordLineValues& fromValues, DateStamp& toStamp, RecordLineValues& toValues) {
  const auto from = recordTargets(inputKind, fromStamp, fromValues);
  const auto to = recordTargets(inputKind, toStamp, toValues);
  for (std::size_t k = 0; k < kRecordTargetCount; ++k) {
    if (((assigned >> k) & 1U) == 0) continue;
    // Both lists have the same kinds in the same places.
    std::visit(
        [](auto* source, auto* target) {
          *target = static_cast<std::remove_pointer_t<decltype(target)>>(*source);
        },
        from[k], to[k]);
  }
}

// What a read record means: kind 1 has its first five values truncated
// toward zero into the stamp and values 6-12 moved down to 2-8. A record
// that could not be read, or whose date or time is impossible, is Unreadable.
ReadResult interpretRecord(int inputKind, const ReadOutcome& outcome, DateStamp& stamp,
                           RecordLineValues& v) {
  if (inputKind == 1 && outcome.ok()) {
    for (std::size_t k = 1; k <= kRecordStampFieldCount; ++k) {
      // A date field beyond the integer range (or NaN) cannot be truncated.
      if (!(v(k) > -2147483649.0 && v(k) < 2147483648.0)) return ReadResult::Unreadable;
      stamp.*kDateStampFields[k - 1] = static_cast<std::int32_t>(v(k));
    }
    for (std::size_t k = 2; k <= 8; ++k) v(k) = v(k + 4);
  }
  if (outcome.status == ReadStatus::EndOfFile) return ReadResult::End;
  if (outcome.status == ReadStatus::Error) return ReadResult::Unreadable;
  if (!isValidStamp(stamp.month, stamp.day, stamp.hour, stamp.minute)) return ReadResult::Unreadable;
  return ReadResult::Record;
}

// The record profiler's input from a record as read: the stamp, and line
// values 2-8 holding latitude, longitude, foF2, hmF2, the carried value A,
// the TEC and the carried value B. The magnetic latitude comes from the map.
SeriesRecord seriesRecord(const DateStamp& stamp, const RecordLineValues& v) {
  SeriesRecord record;
  StationRecord& station = record.station;
  setRecordDate(station, stamp);
  station.magneticLatitude = kFromLatitudeMap;
  station.latitude = v(2);
  station.longitude = v(3);
  station.foF2 = v(4);
  station.hmF2 = v(5);
  record.carriedA = v(6);
  station.tec = v(7);
  record.carriedB = v(8);
  return record;
}

// The thirty values of a fitted record's line: 1 magnetic latitude and
// 3 longitude as the fit used them, 2 latitude, 4 foF2 and 5 hmF2 as read,
// 6 Hs, 7 tH, 8 Hp, 9 the fit's TEC, 10 and 11 the carried values A and B,
// 12 the misfit, 13 the UT hour and 14-30 the densities at 100..900 km.
RecordLineValues lineValues(const SeriesRecord& record) {
  const StationRecord& station = record.station;
  const FitResult& fit = record.fit;
  RecordLineValues v;
  v(1) = fit.magneticLatitude;
  v(2) = station.latitude;
  v(3) = fit.longitude;
  v(4) = station.foF2;
  v(5) = station.hmF2;
  v(6) = fit.hs;
  v(7) = fit.tH;
  v(8) = fit.hp;
  v(9) = fit.tec;
  v(10) = record.carriedA;
  v(11) = record.carriedB;
  v(12) = fit.misfit;
  v(13) = fit.ut;
  for (std::size_t k = 0; k < record.densities.size(); ++k) v(14 + k) = record.densities[k];
  return v;
}

// The stamp a fitted record leaves behind: its date and time, no seconds.
DateStamp recordStamp(const StationRecord& station) {
  return {station.year, station.month, station.day, station.hour, station.minute, 0, 0};
}

void writeWarnings(TextUnit& console, std::int32_t status, const DateStamp& stamp) {
  static const Format layout = Format::parse("(1x,A,5I5)");
  auto warn = [&](std::string_view text) {
    writeFormatted(console, layout,
                   {text, stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute});
  };
  if (status % 10 > 0) warn(kFoF2Warning);
  if (status % 100 > 9) warn(kHmF2Warning);
  if (status / 1000 == 1) {
    warn(kHsWarning);
  } else if (status / 1000 == 2) {
    warn(kTHWarning);
  }
}

void writeOutputLine(RunState& run) {
  std::array<FormatItem, 35> items;
  for (std::size_t k = 0; k < kRecordStampFieldCount; ++k) items[k] = run.recordStamp.*kDateStampFields[k];
  for (std::size_t k = 1; k <= 30; ++k) items[k + 4] = run.recordLine(k);
  writeFormatted(run.units[kJobOutputUnit], run.recordFormat(), items);
}

// One line per stored row, each with its own date and time. The transition
// height gets seven columns, as in the record line: tH reaches 7500 km, and a
// field of asterisks would end the table where a map job reads it back.
void writeTableListing(RunState& run) {
  static const Format layout = Format::parse(
      "(i4,4(1h,,i2.2),3(1h,,f6.2),1h,,f6.3,2(1h,,f5.1),1h,,f7.1,      5(1h,,e12.5),1h,,f5.2)");
  std::array<FormatItem, 14> items;
  for (std::int32_t r = 1; r <= run.batch.count; ++r) {
    const RowStamp& stamp = run.batch.stamps[static_cast<std::size_t>(r - 1)];
    const BatchRow& row = run.batch.row(r);
    for (std::size_t k = 0; k < 5; ++k) items[k] = stamp[k];
    std::size_t k = 5;
    for (double value : {row.magneticLatitude, row.latitude, row.longitude, row.foF2, row.hmF2,
                         row.hs, row.tH, row.hp, row.tec})
      items[k++] = value;
    writeFormatted(run.units[kJobOutputUnit], layout, items);
  }
}

}  // namespace

// Records are read in blocks, fitted side by side and written in input order.
// A record's fit depends only on what was read for it, unless the read left
// some of its fields out (null values, a slash, a short record): those keep
// the values of the records before, so such a record waits until the block
// before it is written and then takes its fields over the result.
SeriesEnd runRecordSeries(RunState& run, int inputKind) {
  TextUnit& input = run.units[kJobInputUnit];
  TextUnit& output = run.units[kJobOutputUnit];
  TextUnit& console = run.units.console();
  // The record the reads start from: a field a record leaves out keeps what
  // the record before left at its place of the line.
  DateStamp& stamp = run.recordStamp;
  RecordLineValues& v = run.recordLine;
  const bool storeRows = run.mode.units >= 1;

  const std::size_t blockSize = kRecordsPerWorker * run.scratches.size();
  // Records read and prepared, then fitted, waiting for their turn to be
  // written.
  std::vector<SeriesRecord> block;
  block.reserve(blockSize);

  // Fits the block, then writes its records in order: false when the row
  // limit ends the job.
  auto writeBlock = [&]() {
    parallelFor(block.size(), run.scratches.size(), [&](std::size_t index, std::size_t worker) {
      fitRecord(block[index], *run.tables, run.config.fit, run.scratches[worker]);
    });
    for (const SeriesRecord& record : block) {
      const StationRecord& station = record.station;
      stamp = recordStamp(station);
      v = lineValues(record);
      run.batch.count += 1;
      if (peakStatus(record.fit) != 0)
        writePeakLimitLine(console, peakStatus(record.fit), kRecordTag);
      if (record.fit.status != 0) writeWarnings(console, record.fit.status, stamp);

      CalendarDate date{stamp.year, stamp.month, stamp.day};
      ClockTime time{stamp.hour, stamp.minute, 0, 0};
      double seconds = 0.0;
      convertCalendar(date, time, seconds);
      const double hourOfDay = time.secondsOfDay / 3600.0;
      const double days = seconds / 86400.0;

      if (!storeRows) {
        writeOutputLine(run);
        if (run.mode.hundreds >= 1) {
          printProfile(output, run.config, station.foF2, station.hmF2, record.fit.hs, record.fit.tH,
                       record.fit.hp);
        }
      } else {
        if (run.batch.count > kSeriesRowLimit) return false;
        const FitResult& fit = record.fit;
        run.batch.row(run.batch.count) = {{station.foF2, station.hmF2, fit.hs, fit.tH, fit.hp},
                                          fit.magneticLatitude,
                                          station.latitude,
                                          fit.longitude,
                                          fit.tec,
                                          hourOfDay,
                                          days};
        run.batch.stamps[static_cast<std::size_t>(run.batch.count - 1)] = {
            stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute};
      }
      run.recordsProfiled += 1;
      run.recordFits.add(record.fit);
    }
    block.clear();
    return true;
  };

  DateStamp readStamp;
  RecordLineValues readValues;
  for (;;) {
    // The record that passes the row limit is the last one read.
    if (block.size() == blockSize ||
        (storeRows && run.batch.count + static_cast<std::int64_t>(block.size()) > kSeriesRowLimit)) {
      if (!writeBlock()) return SeriesEnd::RowLimit;
      continue;
    }
    readStamp = stamp;
    readValues = v;
    const auto targets = recordTargets(inputKind, readStamp, readValues);
    const ReadOutcome outcome = readList(input, targets, true, true);
    if (outcome.ok() && outcome.assigned == kAllTargets) {
      DateStamp interpretedStamp = readStamp;
      RecordLineValues interpretedValues = readValues;
      if (interpretRecord(inputKind, outcome, interpretedStamp, interpretedValues) == ReadResult::Record) {
        block.push_back(seriesRecord(interpretedStamp, interpretedValues));
        continue;
      }
    }
    // This read depends on (or leaves its fields in) the state the records
    // before it leave behind.
    if (!writeBlock()) return SeriesEnd::RowLimit;
    copyAssigned(inputKind, outcome.assigned, readStamp, readValues, stamp, v);
    const ReadResult result = interpretRecord(inputKind, outcome, stamp, v);
    if (result == ReadResult::End) break;
    if (result == ReadResult::Record) block.push_back(seriesRecord(stamp, v));
  }

  if (run.mode.units <= 0) {
    output.close();
  } else if (run.mode.units == 1) {
    writeTableListing(run);
    output.close();
  }
  return SeriesEnd::EndOfInput;
}

}  // namespace vprf
