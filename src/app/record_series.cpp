/*
 * Profiles the records of one job's input one at a time, for the per-record run modes.
 * runRecordSeries reads each record with readRecord, which handles two input layouts, and skips
 * the unreadable ones. It then prepares the record values and calls profileRecord, whose status
 * digits raise console warnings. Depending on run.mode.units, each result is either written at
 * once as a record line, with an optional printed profile, or stored as a row of run.batch.
 * writeTableListing lists the stored rows after the input ends. The shared RunState carries the
 * units, stamp, values, batch and counters between these steps.
 */
#include "app/record_series.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "app/common/calendar.hpp"
#include "app/printed_profile.hpp"
#include "app/run_state.hpp"
#include "textio/list_input.hpp"

namespace vprf {

namespace {

constexpr double kTecFloor = 0.7;
// Rows kept per job by the per-record modes (the table itself holds more).
constexpr std::int32_t kSeriesRowLimit = 29000;

// Console texts selected by the status digits in writeWarnings.
constexpr std::string_view kFoF2Warning = " Warning foF2; adjust profile ";
constexpr std::string_view kHmF2Warning = " Warning hmF2; adjust profile ";
constexpr std::string_view kHsWarning = " Warning  Hs ; adjust profile ";
constexpr std::string_view kTHWarning = " Warning  tH ; adjust profile ";

// End stops the series; after Unreadable the record is skipped and reading goes on.
enum class ReadResult { Record, Unreadable, End };

// Reads one record into stamp fields 1-5 and values 2-8. A record that cannot
// be read, or whose date or time is impossible, is Unreadable.

ReadResult readRecord(TextUnit& input, int inputKind, RecordStamp& stamp, RecordValues& v) {
  ReadOutcome outcome;
  // Kind 1 reads twelve reals: fields 1-5 give the date and time as reals, then values 2-8 are
  // taken from v(6)..v(12).
  if (inputKind == 1) {
    outcome = readList(input,
                       {&v(1), &v(2), &v(3), &v(4), &v(5), &v(6), &v(7), &v(8), &v(9), &v(10),
                        &v(11), &v(12)},
                       true, true);
    if (outcome.ok()) {
      for (int k = 1; k <= 5; ++k) {
        // A date field beyond the integer range (or NaN) cannot be truncated.
        if (!(v(k) > -2147483649.0 && v(k) < 2147483648.0)) return ReadResult::Unreadable;
        stamp(k) = static_cast<std::int32_t>(v(k));
      }
      // Runs upward so each source is read before it is overwritten: v(6), v(7) and v(8) are
      // copied at k = 2..4, before k = 6..8 writes them.
      for (int k = 2; k <= 8; ++k) v(k) = v(k + 4);
    }
  } else {
    // Other kinds read the five stamp fields directly as integers, then values 2-8.
    outcome = readList(input,
                       {&stamp(1), &stamp(2), &stamp(3), &stamp(4), &stamp(5), &v(2), &v(3),
                        &v(4), &v(5), &v(6), &v(7), &v(8)},
                       true, true);
  }
  if (outcome.status == ReadStatus::EndOfFile) return ReadResult::End;
  if (outcome.status == ReadStatus::Error) return ReadResult::Unreadable;
  // Only stamp fields 2-5 go through the date and time check.
  if (!isValidStamp(stamp(2), stamp(3), stamp(4), stamp(5))) return ReadResult::Unreadable;
  return ReadResult::Record;
}

void writeWarnings(TextUnit& console, std::int32_t status, const RecordStamp& stamp) {
  static const Format layout = Format::parse("(1x,A,5I5)");
  auto warn = [&](std::string_view text) {
    writeFormatted(console, layout, {text, stamp(1), stamp(2), stamp(3), stamp(4), stamp(5)});
  };
  // The decimal digits of the status choose the warnings. For example, 1011 gives foF2 (units
  // digit), hmF2 (tens digit) and Hs (thousands 1); a thousands digit of 2 gives tH instead.
  if (status % 10 > 0) warn(kFoF2Warning);
  if (status % 100 > 9) warn(kHmF2Warning);
  if (status / 1000 == 1) {
    warn(kHsWarning);
  } else if (status / 1000 == 2) {
    warn(kTHWarning);
  }
}

void writeOutputLine(RunState& run) {
  // Five stamp fields, then values 1-30, written in the record format held by the run.
  std::array<FormatItem, 35> items;
  for (int k = 1; k <= 5; ++k) items[static_cast<std::size_t>(k - 1)] = run.recordStamp(k);
  for (int k = 1; k <= 30; ++k) items[static_cast<std::size_t>(k + 4)] = run.recordValues(k);
  writeFormatted(run.units[kJobOutputUnit], run.recordFormat(), items);
}

// One line per stored row, each with its own date and time. The transition
// height gets seven columns, as in the record line: tH reaches 7500 km, and a
// field of asterisks would end the table where a map job reads it back.
void writeTableListing(RunState& run) {
  // Each row prints its five stamp fields and values 1-9. Columns 10 and 11 (hour of day and days)
  // are stored but not listed.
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

SeriesEnd runRecordSeries(RunState& run, int inputKind) {
  TextUnit& input = run.units[kJobInputUnit];
  TextUnit& output = run.units[kJobOutputUnit];
  TextUnit& console = run.units.console();
  RecordStamp& stamp = run.recordStamp;
  RecordValues& v = run.recordValues;
  // units >= 1 stores rows for a later table instead of writing each record at once.
  const bool storeRows = run.mode.units >= 1;

  for (;;) {
    const ReadResult result = readRecord(input, inputKind, stamp, v);
    if (result == ReadResult::End) break;
    if (result == ReadResult::Unreadable) continue;

    // The count rises before the row-limit check, so the record that passes the limit is counted
    // but not stored.
    run.batch.count += 1;
    // stamp(6), used as seconds below, and fields 7-8 start at zero for each record.
    stamp(6) = 0;
    stamp(7) = 0;
    stamp(8) = 0;
    // The input's v(6) and v(8) are kept in v(10) and v(11) before v(6) is replaced.
    v(10) = v(6);
    v(11) = v(8);
    v(1) = -100.0;
    // v(6) takes v(7), but at least kTecFloor; for example, 0.2 becomes 0.7.
    v(6) = std::max(v(7), kTecFloor);

    const std::int32_t status =
        profileRecord(stamp, v, *run.tables, run.config, run.scratch, console);
    if (status != 0) writeWarnings(console, status, stamp);

    CalendarDate date{stamp(1), stamp(2), stamp(3)};
    ClockTime time{stamp(4), stamp(5), stamp(6), 0};
    double seconds = 0.0;
    // convertCalendar fills time.secondsOfDay and seconds; for example, 43200 s of day gives an
    // hour of day of 12.0.
    convertCalendar(date, time, seconds);
    const double hourOfDay = time.secondsOfDay / 3600.0;
    const double days = seconds / 86400.0;

    if (!storeRows) {
      writeOutputLine(run);
      // A hundreds digit of at least 1 adds the profile table after the record line, with
      // v(4)..v(8) as foF2, hmF2, Hs, tH and Hp.
      if (run.mode.hundreds >= 1) printProfile(output, run.config, v(4), v(5), v(6), v(7), v(8));
    } else {
      // The series stops with RowLimit once the batch passes 29000 rows; this return skips the
      // listing and the close below.
      if (run.batch.count > kSeriesRowLimit) return SeriesEnd::RowLimit;
      BatchRow& row = run.batch.row(run.batch.count);
      for (int k = 1; k <= 9; ++k) row(k) = v(k);
      row(10) = hourOfDay;
      row(11) = days;
      run.batch.stamps[static_cast<std::size_t>(run.batch.count - 1)] = {stamp(1), stamp(2), stamp(3),
                                                                         stamp(4), stamp(5)};
    }
    run.recordsProfiled += 1;
  }

  // For units above 1 the output stays open and the rows stay in run.batch.
  if (run.mode.units <= 0) {
    output.close();
  } else if (run.mode.units == 1) {
    writeTableListing(run);
    output.close();
  }
  return SeriesEnd::EndOfInput;
}

}  // namespace vprf
