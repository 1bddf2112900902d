// Randomised comparison with an independent implementation of the same
// notation: a small program compiled with gfortran writes thousands of
// random values with random I, F and E descriptors and reads random
// free-format text; our writer and reader must give the same characters and
// the same values. Cases where our rules deliberately differ are never
// generated: zero widths, Iw.m with m > w (asterisks here, a fault there),
// E scale factors outside -d < k < d+2, -2147483648 (an overflow here), a
// lone carriage return (an ordinary character here), repeat counts out of
// range or spanning integer and real targets, "." alone (no digit: malformed
// here), a comma opening a request after blank lines (a null here), a
// malformed value or "r*" at the end of a file without its final line feed
// (a complete line here), and the position after a malformed value. Skipped
// when gfortran is absent.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "support/scratch_dir.hpp"
#include "textio/format.hpp"
#include "textio/list_input.hpp"

namespace vprf {
namespace {

using testing::ScratchDir;
using testing::splitLines;

bool haveGfortran() { return std::system("gfortran --version > /dev/null 2>&1") == 0; }

// Compiles source in dir and runs it there; false (with a test failure) when either step fails.
bool compileAndRun(const ScratchDir& dir, const std::string& source) {
  dir.write("oracle.f90", source);
  const std::string base = "cd '" + dir.path().string() + "' && ";
  if (std::system((base + "gfortran -O0 -o oracle oracle.f90 > compile.log 2>&1").c_str()) != 0) {
    ADD_FAILURE() << "gfortran failed:\n" << dir.read("compile.log");
    return false;
  }
  if (std::system((base + "./oracle > run.log 2>&1").c_str()) != 0) {
    ADD_FAILURE() << "oracle program failed:\n" << dir.read("run.log");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- writer

const char* const kWriterProgram = R"(program oracle
  implicit none
  character(len=1) :: kind
  character(len=64) :: fmt
  integer(8) :: bits
  integer :: value, n, i
  real(8) :: x
  open(10, file='cases.txt', status='old')
  open(11, file='out.txt', status='replace')
  read(10, *) n
  do i = 1, n
    read(10, '(A1)') kind
    read(10, '(A)') fmt
    if (kind == 'r') then
      read(10, *) bits
      x = transfer(bits, x)
      write(11, fmt) x
    else
      read(10, *) value
      write(11, fmt) value
    end if
  end do
end program
)";

struct WriteCase {
  std::string format;
  FormatItem item;
};

class ValueSource {
 public:
  explicit ValueSource(std::uint64_t seed) : rng_(seed) {}

  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  template <class T>
  const T& pick(const std::vector<T>& options) {
    return options[static_cast<std::size_t>(uniform(0, static_cast<int>(options.size()) - 1))];
  }

  double real() {
    const int kind = uniform(0, 99);
    const double sign = chance(0.5) ? -1.0 : 1.0;
    if (kind < 20) {  // any finite double
      double x;
      do {
        x = std::bit_cast<double>(rng_());
      } while (!std::isfinite(x));
      return x;
    }
    if (kind < 45) {  // a short decimal, converted to the nearest double
      const std::string text =
          std::to_string(uniform(0, 9999999)) + "e" + std::to_string(uniform(-12, 8));
      double x = 0;
      std::from_chars(text.data(), text.data() + text.size(), x);
      return sign * x;
    }
    if (kind < 65) {  // exact decimal halves at various places
      return sign * (2 * uniform(0, 50000) + 1) / std::ldexp(1.0, uniform(1, 12));
    }
    if (kind < 80) {  // just below or at powers of ten, where rounding carries
      const double power = std::pow(10.0, uniform(-8, 8));
      const double x = chance(0.5) ? power : std::nextafter(power, 0.0);
      return sign * (chance(0.5) ? x : x * (1 - 5e-7 * uniform(0, 3)));
    }
    if (kind < 86) {
      const double special[] = {0.0,
                                -0.0,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                4.9e-324,
                                1.7976931348623157e308};
      return special[uniform(0, 6)];
    }
    return sign * std::uniform_real_distribution<double>(0, 1000)(rng_);
  }

  std::int32_t integer() {
    switch (uniform(0, 4)) {
      case 0: return uniform(-9, 9);
      case 1: return uniform(-99999, 99999);
      case 2: return static_cast<std::int32_t>(rng_());
      case 3: return chance(0.5) ? std::numeric_limits<std::int32_t>::max()
                                 : std::numeric_limits<std::int32_t>::min();
      default: return uniform(-1000, 1000) * 1000;
    }
  }

  WriteCase writeCase() {
    WriteCase c;
    const std::string prefix = chance(0.1) ? "1X," : "";
    if (chance(0.25)) {
      const int w = uniform(1, 13);
      std::string descriptor = "I" + std::to_string(w);
      if (chance(0.4)) descriptor += "." + std::to_string(uniform(0, w));
      c.format = "(" + prefix + descriptor + ")";
      c.item = integer();
      return c;
    }
    const int w = uniform(1, 30);
    const int d = uniform(0, std::min(w + 1, 22));
    int k = 0;
    std::string descriptor;
    if (chance(0.5)) {
      k = pick(std::vector<int>{0, 0, 0, 1, 1, -1, 2, -2, 3, -6});
      descriptor = "F" + std::to_string(w) + "." + std::to_string(d);
    } else {
      k = pick(std::vector<int>{0, 0, 1, 1, 1, -1, 2, 3});
      if (k <= -d || k >= d + 2) k = d > 0 ? 0 : 1;
      descriptor = "E" + std::to_string(w) + "." + std::to_string(d);
    }
    const std::string scale = k != 0 || chance(0.1) ? std::to_string(k) + "P," : "";
    c.format = "(" + prefix + scale + descriptor + ")";
    c.item = real();
    return c;
  }

  std::mt19937_64& engine() { return rng_; }

 private:
  std::mt19937_64 rng_;
};

TEST(Oracle, FormattedFieldsMatchGfortran) {
  if (!haveGfortran()) GTEST_SKIP() << "gfortran not installed";
  ScratchDir dir;
  ValueSource source(20240611);
  const int count = 20000;
  std::vector<WriteCase> cases;
  std::ostringstream input;
  input << count << "\n";
  for (int i = 0; i < count; ++i) {
    cases.push_back(source.writeCase());
    const WriteCase& c = cases.back();
    if (const auto* x = std::get_if<double>(&c.item)) {
      input << "r\n" << c.format << "\n" << std::bit_cast<std::int64_t>(*x) << "\n";
    } else {
      input << "i\n" << c.format << "\n" << std::get<std::int32_t>(c.item) << "\n";
    }
  }
  dir.write("cases.txt", input.str());
  if (!compileAndRun(dir, kWriterProgram)) return;
  const std::vector<std::string> expected = splitLines(dir.read("out.txt"));
  ASSERT_EQ(expected.size(), cases.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::string> records;
    Format::parse(cases[i].format).layout(std::span<const FormatItem>(&cases[i].item, 1), records);
    ASSERT_EQ(records.size(), 1u);
    if (records[0] != expected[i] && ++mismatches <= 20) {
      ADD_FAILURE() << cases[i].format << " of " << ::testing::PrintToString(cases[i].item)
                    << std::hexfloat << "\n  ours:     '" << records[0] << "'\n  gfortran: '"
                    << expected[i] << "'";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// ---------------------------------------------------------------- reader

// Each case is a file of its own: one request, then a line request that
// shows where the next request would start.
const char* const kReaderProgram = R"(program oracle
  implicit none
  integer :: n, k, ios, status, i1, i2, i3
  real(8) :: r1, r2, r3, r4, r5
  character(len=8) :: shape
  character(len=200) :: line
  character(len=32) :: name
  open(10, file='shapes.txt', status='old')
  open(11, file='values.txt', status='replace')
  read(10, *) n
  do k = 1, n
    read(10, '(A)') shape
    write(name, '(A,I0,A)') 'case', k, '.txt'
    open(12, file=trim(name), status='old')
    i1 = -77; i2 = -77; i3 = -77
    r1 = -77d0; r2 = -77d0; r3 = -77d0; r4 = -77d0; r5 = -77d0
    select case (trim(shape))
    case ('r');     read(12, *, iostat=ios) r1
    case ('i');     read(12, *, iostat=ios) i1
    case ('rrr');   read(12, *, iostat=ios) r1, r2, r3
    case ('iii');   read(12, *, iostat=ios) i1, i2, i3
    case ('rir');   read(12, *, iostat=ios) r1, i1, r2
    case ('iri');   read(12, *, iostat=ios) i1, r1, i2
    case ('rrrrr'); read(12, *, iostat=ios) r1, r2, r3, r4, r5
    case default;   read(12, *, iostat=ios)
    end select
    status = 0
    if (ios < 0) status = -1
    if (ios > 0) status = 1
    write(11, '(I0,3(1X,I0),5(1X,I0))') status, i1, i2, i3, transfer(r1, 1_8), &
      transfer(r2, 1_8), transfer(r3, 1_8), transfer(r4, 1_8), transfer(r5, 1_8)
    line = '<eof>'
    if (status == 0) read(12, '(A)', iostat=ios) line
    if (status == 0 .and. ios < 0) line = '<eof>'
    if (status == 1) line = ''
    write(11, '(A)') trim(line)
    close(12)
  end do
end program
)";

const std::vector<std::string> kShapes = {"r", "i", "rrr", "iii", "rir", "iri", "rrrrr", "-"};

std::string integerText(ValueSource& s) {
  std::string text = std::to_string(std::abs(static_cast<std::int64_t>(s.integer())));
  if (text == "2147483648") text = "2147483647";
  if (s.chance(0.1)) text = std::string(static_cast<std::size_t>(s.uniform(1, 3)), '0') + text;
  const int sign = s.uniform(0, 9);
  return (sign < 3 ? "-" : sign == 3 ? "+" : "") + text;
}

std::string realText(ValueSource& s) {
  const int kind = s.uniform(0, 99);
  if (kind < 6) return s.pick(std::vector<std::string>{"inf", "-Infinity", "NaN", "INF", "+nan"});
  if (kind < 12) return integerText(s);
  std::string digits;
  const int length = s.pick(std::vector<int>{1, 2, 3, 5, 8, 12, 17, 20, 25, 40});
  for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + s.uniform(0, 9));
  const int point = s.uniform(-1, length);
  std::string text = point < 0 ? digits : digits.substr(0, point) + "." + digits.substr(point);
  if (text == ".") text = "0.";
  if (s.chance(0.6)) {
    const std::string letter = s.pick(std::vector<std::string>{"e", "E", "d", "D", "q", "", ""});
    std::string sign = s.pick(std::vector<std::string>{"", "+", "-"});
    if (letter.empty() && sign.empty()) sign = "-";
    const int magnitude = s.chance(0.1) ? s.uniform(300, 400) : s.uniform(0, 40);
    text += letter + sign + std::to_string(magnitude);
  }
  const int sign = s.uniform(0, 9);
  return (sign < 3 ? "-" : sign == 3 ? "+" : "") + text;
}

std::string badText(ValueSource& s, char kind) {
  if (kind == 'i') {
    return s.pick(
        std::vector<std::string>{"12.5", "abc", "1e3", "2147483648", "99999999999", "1-2", "+"});
  }
  return s.pick(std::vector<std::string>{"1.5abc", "1.2.3", "e5", "abc", "1e", "1.5e+", "-"});
}

// How many targets from i on share the kind of target i (two more when that
// run reaches the end): a repeated value stays with one kind of target, as
// gfortran keeps the converted value rather than its text.
int sameKindRun(const std::string& shape, std::size_t i) {
  std::size_t end = i;
  while (end < shape.size() && shape[end] == shape[i]) ++end;
  return static_cast<int>(end - i) + (end == shape.size() ? 2 : 0);
}

// The text of one request of the given shape, ending with a line feed, and
// whether the file may end without that line feed (not after a malformed
// value or "r*", where gfortran reports the end of the file).
struct RequestText {
  std::string text;
  bool mayLackLineFeed = true;
};

RequestText requestText(ValueSource& s, const std::string& shape) {
  if (shape == "-") return {s.pick(std::vector<std::string>{"", "title 1 2 3", " , / x"}) + "\n"};
  RequestText result;
  std::string& text = result.text;
  // A comma opening the request is a null value here also after blank lines,
  // where gfortran takes it for a separator: no null is written before the
  // first value there.
  const bool blankLines = s.chance(0.1);
  bool commaIsNull = !blankLines;  // a comma written now would be a null value
  std::size_t first = 0;
  if (blankLines) {
    text += "\n  \n";
  } else if (s.chance(0.1)) {
    text += s.chance(0.5) ? "," : " ;";
    first = 1;
  }
  bool openEnd = false;  // the text ends with a malformed value or "r*"
  for (std::size_t i = first; i < shape.size(); ++i) {
    const int kind = s.uniform(0, 99);
    std::string value = shape[i] == 'i' ? integerText(s) : realText(s);
    openEnd = false;
    if (kind < 4) {
      text += "/ 7";
      break;
    }
    if (kind >= 15 && kind < 19 && !(blankLines && i == 0)) {
      text += commaIsNull ? "," : ",,";  // a null value
      commaIsNull = true;
      continue;
    }
    if (kind < 8) value = badText(s, shape[i]);
    else if (kind < 12) value = std::to_string(s.uniform(1, sameKindRun(shape, i))) + "*" + value;
    else if (kind < 15) value = std::to_string(s.uniform(1, 3)) + "*";
    text += value;
    openEnd = kind < 8 || value.back() == '*';
    if (i + 1 < shape.size()) {
      const std::string separator =
          s.pick(std::vector<std::string>{" ", "  ", ",", " , ", "\t", ";", "\n", ",\n", "\n\n"});
      text += separator;
      commaIsNull = separator.find_first_of(",;") != std::string::npos;
    }
  }
  if (s.chance(0.3)) {
    text += s.pick(std::vector<std::string>{" note", " 99", ", 5 6", " /x"});
    openEnd = false;
  }
  result.mayLackLineFeed = !openEnd;
  text += "\n";
  return result;
}

std::string readerLine(const std::string& shape, TextUnit& unit) {
  std::int32_t integers[3] = {-77, -77, -77};
  double reals[5] = {-77, -77, -77, -77, -77};
  std::vector<ListTarget> targets;
  int nextInteger = 0;
  int nextReal = 0;
  if (shape != "-") {
    for (const char kind : shape) {
      if (kind == 'i') targets.emplace_back(&integers[nextInteger++]);
      else targets.emplace_back(&reals[nextReal++]);
    }
  }
  const ReadOutcome outcome = readList(unit, targets, true, true);
  const int status = outcome.status == ReadStatus::Ok          ? 0
                     : outcome.status == ReadStatus::EndOfFile ? -1
                                                               : 1;
  std::string line = std::to_string(status);
  for (const std::int32_t value : integers) line += " " + std::to_string(value);
  for (const double value : reals) line += " " + std::to_string(std::bit_cast<std::int64_t>(value));
  return line;
}

// Lines equal, every NaN standing for any NaN.
bool sameValues(const std::string& ours, const std::string& theirs) {
  std::istringstream a(ours);
  std::istringstream b(theirs);
  std::int64_t x = 0;
  std::int64_t y = 0;
  for (int field = 0; field < 9; ++field) {
    if (!(a >> x) || !(b >> y)) return false;
    if (x == y) continue;
    if (field < 4) return false;
    if (!std::isnan(std::bit_cast<double>(x)) || !std::isnan(std::bit_cast<double>(y))) {
      return false;
    }
  }
  return true;
}

TEST(Oracle, ListDirectedReadingMatchesGfortran) {
  if (!haveGfortran()) GTEST_SKIP() << "gfortran not installed";
  ScratchDir dir;
  ValueSource source(7031);
  const int count = 5000;
  std::vector<std::string> shapes;
  std::vector<std::string> texts;
  std::ostringstream shapeFile;
  shapeFile << count << "\n";
  for (int i = 0; i < count; ++i) {
    shapes.push_back(source.pick(kShapes));
    const RequestText request = requestText(source, shapes.back());
    std::string text = request.text;
    // Mostly a following line; else the file ends here, sometimes without its line feed.
    const int end = source.uniform(0, 9);
    if (end < 7) text += "next line\n";
    else if (end == 9 && request.mayLackLineFeed) text.pop_back();
    texts.push_back(text);
    dir.write("case" + std::to_string(i + 1) + ".txt", text);
    shapeFile << shapes.back() << "\n";
  }
  dir.write("shapes.txt", shapeFile.str());
  if (!compileAndRun(dir, kReaderProgram)) return;
  const std::vector<std::string> expected = splitLines(dir.read("values.txt"));
  ASSERT_EQ(expected.size(), 2 * shapes.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    TextUnit unit(12);
    unit.open(dir.name("case" + std::to_string(i + 1) + ".txt"));
    const std::string ours = readerLine(shapes[i], unit);
    std::string next = ours[0] == '1' ? "" : "<eof>";
    if (ours[0] == '0') {
      const auto line = unit.nextLine();
      next = line ? std::string(trimRight(*line)) : "<eof>";
    }
    if ((!sameValues(ours, expected[2 * i]) || next != expected[2 * i + 1]) && ++mismatches <= 10) {
      ADD_FAILURE() << "case " << i + 1 << " (" << shapes[i] << ") on "
                    << ::testing::PrintToString(texts[i]) << "\n  ours:     " << ours << " / "
                    << next << "\n  gfortran: " << expected[2 * i] << " / " << expected[2 * i + 1];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace vprf
