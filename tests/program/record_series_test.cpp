// The station series fits records side by side in blocks: the output lines,
// the console, the station table and the record left behind must not depend
// on the number of workers, also where a short record takes fields from the
// records before it.
#include "program/record_series.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program/job_files.hpp"
#include "program/run_state.hpp"
#include "support/constant_models.hpp"
#include "support/scratch_dir.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;
using testing::splitLines;

// Every item of a record line to the last bit.
constexpr const char* kFullLine = "(5I5,30(1X,E25.17))";

struct SeriesRun {
  std::string output, console;
  SeriesEnd end{};
  std::int32_t count = 0, profiled = 0;
  std::vector<BatchRow> rows;
  DateStamp stamp;
  RecordLineValues values;
};

SeriesRun runSeries(const std::string& input, int inputKind, std::int32_t mode,
                    std::size_t workers) {
  ScratchDir dir;
  std::ostringstream console;
  auto run = std::make_unique<RunState>(console);
  run->tables = testing::ConstantModels{}.build();
  run->config.fit.searchRounds = 3;
  run->config.fit.searchStepsMax = 12;
  run->slots.set(recordFormat, kFullLine);
  run->mode = modeDigits(mode);
  run->scratches = std::vector<FitWorkspace>(workers);
  run->units.open(kJobInputUnit, dir.write("input.dat", input));
  run->units.open(kJobOutputUnit, dir.name("output.dat"));

  SeriesRun result;
  result.end = runRecordSeries(*run, inputKind);
  run->units.close(kJobOutputUnit);
  run->units.console().flush();
  result.output = dir.read("output.dat");
  result.console = console.str();
  result.count = run->batch.count;
  result.profiled = run->recordsProfiled;
  for (std::int32_t r = 1; r <= run->batch.count && r <= BatchTable::capacity; ++r)
    result.rows.push_back(run->batch.row(r));
  result.stamp = run->recordStamp;
  result.values = run->recordLine;
  return result;
}

// A long kind-0 series mixing complete records with every way a record can
// lean on the ones before it: null values, a slash, a record cut by a bad
// value, an impossible date, a record over two lines, and a last record cut
// by the end of the file.
std::string mixedSeries() {
  std::ostringstream text;
  for (int r = 0; r < 300; ++r) {
    const int hour = r % 24, day = 1 + r / 24;
    const double foF2 = r % 37 == 5 ? 17.5 : 4.0 + 0.03 * r;  // now and then above 16 MHz
    const double hmF2 = 240.0 + (r * 7) % 90;
    const double tec = 8.0 + (r * 13) % 40 * 0.5;
    std::ostringstream head;
    head << "2017 3 " << day << ' ' << hour << " 0  47.5 " << 5.0 + r % 11 << ' ';
    switch (r % 29) {
      case 3: text << head.str() << ", " << hmF2 << " 11.0 " << tec << " 900\n"; break;  // foF2 null
      case 7: text << head.str() << foF2 << ' ' << hmF2 << " /\n"; break;  // A, TEC, B kept
      case 11: text << head.str() << foF2 << " 2* " << tec << " 900\n"; break;  // hmF2, A null
      case 13: text << head.str() << foF2 << " x " << tec << "\n"; break;  // cut by a bad value
      case 17: text << head.str() << foF2 << ' ' << hmF2 << "\n 11.0 " << tec << " 900\n"; break;
      case 19: text << "2017 13 1 0 0 47 8 7 280 11 20 900\n"; break;  // impossible month
      default: text << head.str() << foF2 << ' ' << hmF2 << " 11.0 " << tec << " 900\n";
    }
  }
  text << "2017 3 20 6 0 47.5 9.0 ,\n";  // cut by the end of the file
  return text.str();
}

void expectSameRun(const SeriesRun& got, const SeriesRun& serial) {
  EXPECT_EQ(got.output, serial.output);
  EXPECT_EQ(got.console, serial.console);
  EXPECT_EQ(got.end, serial.end);
  EXPECT_EQ(got.count, serial.count);
  EXPECT_EQ(got.profiled, serial.profiled);
  ASSERT_EQ(got.rows.size(), serial.rows.size());
  constexpr double BatchRow::* kRowFields[] = {
      &BatchRow::magneticLatitude, &BatchRow::latitude, &BatchRow::longitude, &BatchRow::foF2,
      &BatchRow::hmF2,             &BatchRow::hs,       &BatchRow::tH,        &BatchRow::hp,
      &BatchRow::tec,              &BatchRow::utHour,   &BatchRow::days};
  for (std::size_t r = 0; r < got.rows.size(); ++r)
    for (std::size_t k = 0; k < std::size(kRowFields); ++k)
      EXPECT_EQ(got.rows[r].*kRowFields[k], serial.rows[r].*kRowFields[k]) << r << " " << k;
  EXPECT_EQ(got.stamp, serial.stamp);
  for (std::size_t k = 1; k <= 30; ++k) EXPECT_EQ(got.values(k), serial.values(k)) << k;
}

TEST(RecordSeriesWorkers, OutputDoesNotDependOnTheNumberOfWorkers) {
  const std::string kind0 = mixedSeries();
  // The same records as twelve reals, with a fractional hour.
  std::string kind1;
  for (const std::string& line : splitLines(kind0)) {
    std::string copy = line;
    const auto space = copy.find(' ', copy.find(' ', copy.find(' ') + 1) + 1);
    if (space != std::string::npos) copy.insert(space, ".0");
    kind1 += copy + "\n";
  }
  struct Case {
    const std::string* input;
    int kind;
    std::int32_t mode;
  };
  for (const Case& c : {Case{&kind0, 0, 0}, Case{&kind0, 0, 2}, Case{&kind1, 1, 1}}) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode));
    const SeriesRun serial = runSeries(*c.input, c.kind, c.mode, 1);
    ASSERT_GT(serial.profiled, 250);
    ASSERT_NE(serial.console, "");
    for (std::size_t workers : {2u, 5u}) {
      SCOPED_TRACE(workers);
      expectSameRun(runSeries(*c.input, c.kind, c.mode, workers), serial);
    }
  }
}

// Items of a full line: 5 integers, then values 1-30.
std::vector<std::string> items(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> result;
  for (std::string item; in >> item;) result.push_back(item);
  return result;
}

TEST(RecordSeriesWorkers, AShortRecordTakesItsFieldsFromTheFittedRecordBefore) {
  const std::string input =
      "2017 3 15 12 0 47.5 8.0 7.0 280.0 11.0 20.0 900.0\n"
      "2017 3 15 12 0 47.5 8.0 6.0 270.0 11.0 22.0 900.0\n"
      "2017 3 15 13 0 47.5 8.0 7.2 285.0 /\n";
  const auto lines = splitLines(runSeries(input, 0, 0, 3).output);
  ASSERT_EQ(lines.size(), 3u);
  const auto before = items(lines[1]), shortRecord = items(lines[2]);
  // Values 6-8 of the short record are Hs, tH, Hp of the record before:
  // A (value 10) is its Hs, the TEC (value 9) its tH, B (value 11) its Hp.
  EXPECT_EQ(shortRecord[5 + 9], before[5 + 5]);
  EXPECT_EQ(shortRecord[5 + 8], before[5 + 6]);
  EXPECT_EQ(shortRecord[5 + 10], before[5 + 7]);
}

}  // namespace
}  // namespace vprf
