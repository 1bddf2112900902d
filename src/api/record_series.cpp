#include "api/record_series.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/calendar.hpp"
#include "common/parallel_for.hpp"
#include "api/printed_profile.hpp"
#include "api/run_state.hpp"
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

// The read targets of a record: kind 1 twelve reals into values 1-12, kind 0
// stamp fields 1-5 and values 2-8.
std::array<ListTarget, kRecordTargetCount> recordTargets(int inputKind, RecordStamp& stamp,
                                                         RecordValues& v) {
  if (inputKind == 1) {
    return {&v(1), &v(2), &v(3), &v(4), &v(5), &v(6), &v(7), &v(8), &v(9), &v(10), &v(11), &v(12)};
  }
  return {&stamp(1), &stamp(2), &stamp(3), &stamp(4), &stamp(5), &v(2),
          &v(3),     &v(4),     &v(5),     &v(6),     &v(7),     &v(8)};
}

// Copies the targets marked in `assigned` from one record to another.
void copyAssigned(int inputKind, std::uint64_t assigned, RecordStamp& fromStamp,
                  RecordValues& fromValues, RecordStamp& toStamp, RecordValues& toValues) {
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
ReadResult interpretRecord(int inputKind, const ReadOutcome& outcome, RecordStamp& stamp,
                           RecordValues& v) {
  if (inputKind == 1 && outcome.ok()) {
    for (int k = 1; k <= 5; ++k) {
      // A date field beyond the integer range (or NaN) cannot be truncated.
      if (!(v(k) > -2147483649.0 && v(k) < 2147483648.0)) return ReadResult::Unreadable;
      stamp(k) = static_cast<std::int32_t>(v(k));
    }
    for (int k = 2; k <= 8; ++k) v(k) = v(k + 4);
  }
  if (outcome.status == ReadStatus::EndOfFile) return ReadResult::End;
  if (outcome.status == ReadStatus::Error) return ReadResult::Unreadable;
  if (!isValidStamp(stamp(2), stamp(3), stamp(4), stamp(5))) return ReadResult::Unreadable;
  return ReadResult::Record;
}

// A record read and prepared, then fitted, waiting for its turn to be written.
struct PendingRecord {
  RecordStamp stamp;
  RecordValues values;
  FitResult fit;
};

void writeWarnings(TextUnit& console, std::int32_t status, const RecordStamp& stamp) {
  static const Format layout = Format::parse("(1x,A,5I5)");
  auto warn = [&](std::string_view text) {
    writeFormatted(console, layout, {text, stamp(1), stamp(2), stamp(3), stamp(4), stamp(5)});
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
  for (int k = 1; k <= 5; ++k) items[static_cast<std::size_t>(k - 1)] = run.recordStamp(k);
  for (int k = 1; k <= 30; ++k) items[static_cast<std::size_t>(k + 4)] = run.recordValues(k);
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
    for (int k = 1; k <= 9; ++k) items[static_cast<std::size_t>(k + 4)] = row(k);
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
  RecordStamp& stamp = run.recordStamp;
  RecordValues& v = run.recordValues;
  const bool storeRows = run.mode.units >= 1;

  const std::size_t blockSize = kRecordsPerWorker * run.scratches.size();
  std::vector<PendingRecord> block;
  block.reserve(blockSize);

  // Fits the block, then writes its records in order: false when the row
  // limit ends the job.
  auto writeBlock = [&]() {
    parallelFor(block.size(), run.scratches.size(), [&](std::size_t index, std::size_t worker) {
      PendingRecord& record = block[index];
      record.fit = fitRecord(record.stamp, record.values, *run.tables, run.config,
                             run.scratches[worker]);
    });
    for (const PendingRecord& record : block) {
      stamp = record.stamp;
      v = record.values;
      run.batch.count += 1;
      if (peakStatus(record.fit) != 0)
        writePeakLimitLine(console, peakStatus(record.fit), kRecordTag);
      if (record.fit.status != 0) writeWarnings(console, record.fit.status, stamp);

      CalendarDate date{stamp(1), stamp(2), stamp(3)};
      ClockTime time{stamp(4), stamp(5), stamp(6), 0};
      double seconds = 0.0;
      convertCalendar(date, time, seconds);
      const double hourOfDay = time.secondsOfDay / 3600.0;
      const double days = seconds / 86400.0;

      if (!storeRows) {
        writeOutputLine(run);
        if (run.mode.hundreds >= 1) printProfile(output, run.config, v(4), v(5), v(6), v(7), v(8));
      } else {
        if (run.batch.count > kSeriesRowLimit) return false;
        BatchRow& row = run.batch.row(run.batch.count);
        for (int k = 1; k <= 9; ++k) row(k) = v(k);
        row(10) = hourOfDay;
        row(11) = days;
        run.batch.stamps[static_cast<std::size_t>(run.batch.count - 1)] = {
            stamp(1), stamp(2), stamp(3), stamp(4), stamp(5)};
      }
      run.recordsProfiled += 1;
      run.recordFits.add(record.fit);
    }
    block.clear();
    return true;
  };

  RecordStamp readStamp;
  RecordValues readValues;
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
      block.push_back(PendingRecord{readStamp, readValues, FitResult{}});
      PendingRecord& record = block.back();
      if (interpretRecord(inputKind, outcome, record.stamp, record.values) == ReadResult::Record) {
        prepareRecord(record.stamp, record.values);
        continue;
      }
      block.pop_back();
    }
    // This read depends on (or leaves its fields in) the state the records
    // before it leave behind.
    if (!writeBlock()) return SeriesEnd::RowLimit;
    copyAssigned(inputKind, outcome.assigned, readStamp, readValues, stamp, v);
    const ReadResult result = interpretRecord(inputKind, outcome, stamp, v);
    if (result == ReadResult::End) break;
    if (result == ReadResult::Record) {
      block.push_back(PendingRecord{stamp, v, FitResult{}});
      PendingRecord& record = block.back();
      prepareRecord(record.stamp, record.values);
    }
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
