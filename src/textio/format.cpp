#include "textio/format.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "textio/fatal_error.hpp"
#include "textio/field_edit.hpp"

namespace vprf {

namespace {

// Largest repeat count; larger ones are rejected, as are widths, digit
// counts, blank counts and scale factors beyond kMaxField. Repeats cost
// nothing (a write stops when its items run out), but a field is built in
// memory, and one write may produce at most kMaxOutput characters.
constexpr long kMaxRepeat = std::numeric_limits<std::int32_t>::max();
constexpr long kMaxField = 1000000;
constexpr std::size_t kMaxOutput = std::size_t{1} << 24;
// What a record end counts against kMaxOutput: a record costs more than its
// line feed when records are collected in memory.
constexpr std::size_t kRecordCost = 16;
// Characters of the format shown in a diagnostic.
constexpr std::size_t kShownFormat = 80;

[[noreturn]] void formatError(std::string_view format, const std::string& message,
                              std::size_t position) {
  std::string text = message;
  text += '\n';
  text.append(trimRight(format.substr(0, kShownFormat)));
  text += '\n';
  text.append(std::min(position, kShownFormat), ' ');
  text += '^';
  throw FatalError(text);
}

enum class Op : std::uint8_t { Text, Blanks, Scale, Slash, Colon, Data, GroupStart, GroupEnd, End };

// One step of a parsed format. Groups are kept with their repeat counts, not
// expanded; a group start and its end point at each other.
struct Step {
  Op op;
  char kind = 0;             // Data: 'A', 'I', 'F' or 'E'
  std::int32_t repeat = 1;   // Data, Slash, GroupStart
  std::int32_t w = -1;       // Data: width (-1 for A without width)
  std::int32_t d = -1;       // Data: digits after the point, or m of Iw.m (-1 none)
  std::int32_t value = 0;    // Text: offset; Blanks: count; Scale: k; groups: partner step
  std::int32_t length = 0;   // Text: length
  std::int32_t group = 0;    // groups: counter index
  bool loops = true;         // GroupStart: whether repeating changes anything
  bool colon = false;        // GroupStart: the group holds a colon
  std::size_t output = 0;    // GroupStart without data: characters of all its passes
  std::size_t position = 0;  // in the format text, for diagnostics
};

const char* kindName(const FormatItem& item) {
  switch (item.index()) {
    case 0:
      return "INTEGER";
    case 1:
      return "REAL";
    default:
      return "CHARACTER";
  }
}

}  // namespace

struct Format::Program {
  std::string text;
  std::vector<Step> steps;
  std::size_t reversion = 0;          // step where scanning resumes when items remain
  std::size_t reversionPosition = 0;  // its place in the format text
  bool hasData = false;
  bool reversionHasData = false;
  std::size_t groups = 0;
};

namespace {

class Parser {
 public:
  explicit Parser(Format::Program& program)
      : p_(program), text_(program.text), end_(trimRight(program.text).size()) {}

  void parse() {
    skipBlanks();
    if (i_ >= text_.size() || text_[i_] != '(') {
      fail("Missing initial left parenthesis in format", std::min(i_, end_));
    }
    ++i_;
    State state = State::Open;
    for (;;) {
      const int c = peek();
      const std::size_t at = i_;
      if (c < 0) fail("Unexpected end of format string", end_);
      if (c == ')') {
        ++i_;
        if (open_.empty()) break;
        closeGroup();
        state = State::AfterItem;
        continue;
      }
      if (c == ',') {
        if (state == State::Open || state == State::AfterComma) unexpected(at);
        ++i_;
        state = State::AfterComma;
        continue;
      }
      if (state == State::AfterItem && c != '/' && c != ':') unexpected(at);
      if (state == State::AfterP && c != '/' && !realDescriptorFollows()) {
        fail("Comma required after P descriptor", at);
      }
      state = item(c, at);
    }
    Step end{Op::End};
    end.position = i_ - 1;
    p_.steps.push_back(end);
    p_.hasData = dataSteps_ > 0;
    if (!reversionSet_) p_.reversionHasData = p_.hasData;
  }

 private:
  // Where the scan stands: after "(", after a comma, after a descriptor
  // (a comma, slash, colon or ")" must follow), after kP, after "/" or ":".
  enum class State { Open, AfterComma, AfterItem, AfterP, AfterSlash };

  static bool isBlank(char c) { return c == ' ' || c == '\t'; }
  static bool isDigit(int c) { return c >= '0' && c <= '9'; }
  static int upper(char c) {
    const int u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? u - 'a' + 'A' : u;
  }

  [[noreturn]] void fail(const std::string& message, std::size_t position) const {
    formatError(text_, message, position);
  }
  [[noreturn]] void unexpected(std::size_t position) const {
    fail(std::string("Unexpected element '") + text_[position] + "' in format", position);
  }
  // After kP: a real descriptor, possibly with a repeat count.
  bool realDescriptorFollows() const {
    std::size_t probe = i_;
    while (probe < text_.size() && (isDigit(text_[probe]) || isBlank(text_[probe]))) ++probe;
    const int letter = probe < text_.size() ? upper(text_[probe]) : -1;
    return letter == 'E' || letter == 'F';
  }

  void skipBlanks() {
    while (i_ < text_.size() && isBlank(text_[i_])) ++i_;
  }
  // The next significant character in upper case, -1 at the end of the text.
  int peek() {
    skipBlanks();
    return i_ < text_.size() ? upper(text_[i_]) : -1;
  }
  // An unsigned decimal number (blanks between its digits do not count),
  // saturated above kMaxRepeat.
  long number() {
    long value = 0;
    while (isDigit(peek())) {
      value = std::min(value * 10 + (text_[i_] - '0'), kMaxRepeat + 1);
      ++i_;
    }
    return value;
  }
  long limited(long value, long limit, std::size_t at) const {
    if (value > limit) fail("Number too large in format", at);
    return value;
  }
  void positive(long count, std::size_t at) const {
    if (count == 0) fail("Zero repeat count in format", at);
  }

  void push(const Step& step) {
    p_.steps.push_back(step);
    if (step.op == Op::Data) ++dataSteps_;
    if (step.op == Op::Colon) ++colonSteps_;
    if (step.op == Op::Text || step.op == Op::Blanks || step.op == Op::Slash) ++outputSteps_;
    if (step.op == Op::Text) addOutput(static_cast<std::size_t>(step.length));
    if (step.op == Op::Blanks) addOutput(static_cast<std::size_t>(step.value));
    if (step.op == Op::Slash) addOutput(static_cast<std::size_t>(step.repeat) * kRecordCost);
  }
  // Characters the enclosing group writes in one pass, saturated above the limit.
  void addOutput(std::size_t count) {
    if (!open_.empty()) open_.back().output = std::min(open_.back().output + count, kMaxOutput + 1);
  }

  // One descriptor or group opening, starting with c at position at.
  State item(int c, std::size_t at) {
    long count = -1;  // the number in front, if any
    bool negative = false;
    if (c == '+' || c == '-') {
      negative = c == '-';
      ++i_;
      if (!isDigit(peek())) unexpected(at);
      count = number();
      if (peek() != 'P') unexpected(at);
    } else if (isDigit(c)) {
      count = number();
    }
    const std::size_t letterAt = i_;
    const int letter = peek();
    if (letter < 0) fail("Unexpected end of format string", end_);
    switch (letter) {
      case 'P': {
        if (count < 0) fail("P descriptor requires leading scale factor", letterAt);
        ++i_;
        Step step{Op::Scale};
        step.value = static_cast<std::int32_t>(limited(count, kMaxField, at) * (negative ? -1 : 1));
        step.position = letterAt;
        push(step);
        return State::AfterP;
      }
      case 'X': {
        ++i_;
        if (count == 0) fail("Positive width required in format", at);
        Step step{Op::Blanks};
        step.value = static_cast<std::int32_t>(count < 0 ? 1 : limited(count, kMaxField, at));
        step.position = letterAt;
        push(step);
        return State::AfterItem;
      }
      case 'H': {
        if (count < 0) unexpected(letterAt);
        if (count == 0) fail("Positive width required in format", at);
        ++i_;
        if (static_cast<std::size_t>(count) > text_.size() - i_) {
          fail("Hollerith constant extends past the end of the format", letterAt);
        }
        Step step{Op::Text};
        step.value = static_cast<std::int32_t>(i_);
        step.length = static_cast<std::int32_t>(count);
        step.position = letterAt;
        push(step);
        i_ += static_cast<std::size_t>(count);
        return State::AfterItem;
      }
      case '(': {
        positive(count, at);
        ++i_;
        Step step{Op::GroupStart};
        step.repeat = static_cast<std::int32_t>(count < 0 ? 1 : limited(count, kMaxRepeat, at));
        step.group = static_cast<std::int32_t>(p_.groups++);
        step.position = at;
        open_.push_back({p_.steps.size(), dataSteps_, outputSteps_, colonSteps_, 0});
        push(step);
        return State::Open;
      }
      case '/': {
        positive(count, at);
        ++i_;
        Step step{Op::Slash};
        step.repeat = static_cast<std::int32_t>(count < 0 ? 1 : limited(count, kMaxRepeat, at));
        step.position = letterAt;
        push(step);
        return State::AfterSlash;
      }
      case ':': {
        if (count >= 0) unexpected(letterAt);
        ++i_;
        Step step{Op::Colon};
        step.position = letterAt;
        push(step);
        return State::AfterSlash;
      }
      case 'A':
      case 'I':
      case 'F':
      case 'E': {
        positive(count, at);
        ++i_;
        Step step{Op::Data};
        step.kind = static_cast<char>(letter);
        step.repeat = static_cast<std::int32_t>(count < 0 ? 1 : limited(count, kMaxRepeat, at));
        step.position = letterAt;
        dataDescriptor(step);
        push(step);
        return State::AfterItem;
      }
      default:
        unexpected(letterAt);
    }
  }

  // Width and digit counts of A, Iw[.m], Fw.d, Ew.d.
  void dataDescriptor(Step& step) {
    const std::size_t widthAt = peekPosition();
    const bool digits = isDigit(peek());
    const long width = digits ? number() : -1;
    switch (step.kind) {
      case 'A':
        if (width == 0) fail("Zero width in format descriptor", widthAt);
        step.w = static_cast<std::int32_t>(digits ? limited(width, kMaxField, widthAt) : -1);
        return;
      case 'E':
        if (width <= 0) fail("Positive width required in format", widthAt);
        break;
      default:
        if (width < 0) fail("Nonnegative width required in format", widthAt);
        if (width == 0) fail("Zero width in format descriptor", widthAt);
    }
    step.w = static_cast<std::int32_t>(limited(width, kMaxField, widthAt));
    if (peek() != '.') {
      if (step.kind == 'I') return;
      fail("Period required in format", peekPosition());
    }
    ++i_;
    const std::size_t digitsAt = peekPosition();
    if (!isDigit(peek())) fail("Nonnegative width required in format", digitsAt);
    step.d = static_cast<std::int32_t>(limited(number(), kMaxField, digitsAt));
  }

  std::size_t peekPosition() {
    skipBlanks();
    return std::min(i_, end_);
  }

  void closeGroup() {
    const Open group = open_.back();
    open_.pop_back();
    Step& start = p_.steps[group.step];
    const bool data = dataSteps_ > group.dataSteps;
    // A group that neither takes items nor writes anything ends the same
    // after one pass as after many.
    start.loops = data || outputSteps_ > group.outputSteps;
    start.colon = colonSteps_ > group.colonSteps;
    // Without data the group writes the same characters in every pass: a
    // write that would exceed the limit is refused before it starts.
    start.output =
        data ? 0 : std::min(group.output * static_cast<std::size_t>(start.repeat), kMaxOutput + 1);
    start.value = static_cast<std::int32_t>(p_.steps.size());
    Step end{Op::GroupEnd};
    end.value = static_cast<std::int32_t>(group.step);
    end.group = start.group;
    end.position = i_ - 1;
    const std::size_t output = start.output;  // push() may move the steps
    push(end);
    addOutput(output);
    if (open_.empty()) {
      // The last group directly inside the outer parentheses is where
      // scanning resumes when items remain.
      reversionSet_ = true;
      p_.reversion = group.step;
      p_.reversionPosition = p_.steps[group.step].position;
      p_.reversionHasData = data;
    }
  }

  struct Open {
    std::size_t step;
    std::size_t dataSteps;
    std::size_t outputSteps;
    std::size_t colonSteps;
    std::size_t output;
  };

  Format::Program& p_;
  std::string_view text_;
  std::size_t end_;  // end of the text without trailing blanks
  std::size_t i_ = 0;
  std::vector<Open> open_;
  std::size_t dataSteps_ = 0;
  std::size_t outputSteps_ = 0;
  std::size_t colonSteps_ = 0;
  bool reversionSet_ = false;
};

// Carries out a parsed format over the items, handing each finished record to sink.
template <class Sink>
class Writer {
 public:
  Writer(const Format::Program& program, std::span<const FormatItem> items, std::string& record,
         Sink& sink)
      : p_(program), items_(items), record_(record), sink_(sink) {}

  void run() {
    std::array<std::int32_t, 32> small{};
    std::vector<std::int32_t> large;
    std::int32_t* counters = small.data();
    if (p_.groups > small.size()) {
      large.resize(p_.groups);
      counters = large.data();
    }
    record_.clear();
    std::size_t pc = 0;
    for (;;) {
      const Step& step = p_.steps[pc];
      switch (step.op) {
        case Op::Text:
          take(static_cast<std::size_t>(step.length), step);
          placeBlanks();
          record_.append(p_.text, static_cast<std::size_t>(step.value),
                         static_cast<std::size_t>(step.length));
          break;
        case Op::Blanks:
          take(static_cast<std::size_t>(step.value), step);
          blanks_ += static_cast<std::size_t>(step.value);
          break;
        case Op::Scale:
          scale_ = step.value;
          break;
        case Op::Slash:
          for (std::int32_t r = 0; r < step.repeat; ++r) {
            take(kRecordCost, step);
            endRecord();
          }
          break;
        case Op::Colon:
          if (next_ == items_.size()) return finish();
          break;
        case Op::Data:
          for (std::int32_t r = 0; r < step.repeat; ++r) {
            if (next_ == items_.size()) return finish();
            edit(step, items_[next_++]);
          }
          break;
        case Op::GroupStart:
          counters[step.group] = step.loops ? step.repeat : 1;
          // A group without data writes the same characters in every pass,
          // unless a colon ends the write in the first one.
          if (step.output > 0 && !(step.colon && next_ == items_.size()) &&
              produced_ + step.output > kMaxOutput) {
            tooLong(step);
          }
          break;
        case Op::GroupEnd:
          if (--counters[step.group] > 0) pc = static_cast<std::size_t>(step.value);
          break;
        case Op::End:
          if (next_ == items_.size()) return finish();
          if (!p_.hasData)
            formatError(p_.text, "Exhausted data descriptors in format", step.position);
          if (!p_.reversionHasData) {
            formatError(p_.text, "Insufficient data descriptors in format after reversion",
                        p_.reversionPosition);
          }
          take(kRecordCost, step);
          endRecord();
          pc = p_.reversion;
          continue;
      }
      ++pc;
    }
  }

 private:
  // Counts characters against the limit of one write.
  void take(std::size_t count, const Step& step) {
    produced_ += count;
    if (produced_ > kMaxOutput) tooLong(step);
  }
  [[noreturn]] void tooLong(const Step& step) const {
    formatError(p_.text, "Formatted output too long", step.position);
  }
  // Blanks of X are written only when something follows them in the record.
  void placeBlanks() {
    record_.append(blanks_, ' ');
    blanks_ = 0;
  }
  void endRecord() {
    sink_(record_);
    record_.clear();
    blanks_ = 0;
  }
  void finish() { endRecord(); }

  void edit(const Step& step, const FormatItem& item) {
    const char* expected = nullptr;
    if (step.kind == 'I') {
      if (const auto* value = std::get_if<std::int32_t>(&item)) {
        take(static_cast<std::size_t>(step.w), step);
        placeBlanks();
        editInteger(record_, *value, step.w, step.d);
        return;
      }
      expected = "INTEGER";
    } else if (step.kind == 'A') {
      if (const auto* value = std::get_if<std::string_view>(&item)) {
        placeBlanks();
        const std::size_t length = value->size();
        if (step.w < 0) {
          take(length, step);
          record_.append(*value);
        } else {
          const std::size_t w = static_cast<std::size_t>(step.w);
          take(w, step);
          if (w > length) record_.append(w - length, ' ');
          record_.append(value->substr(0, w));
        }
        return;
      }
      expected = "CHARACTER";
    } else {
      if (const auto* value = std::get_if<double>(&item)) {
        take(static_cast<std::size_t>(step.w), step);
        placeBlanks();
        if (step.kind == 'F') {
          editFixed(record_, *value, step.w, step.d, scale_);
        } else {
          editExponent(record_, *value, step.w, step.d, scale_);
        }
        return;
      }
      expected = "REAL";
    }
    formatError(p_.text,
                std::string("Expected ") + expected + " for item " + std::to_string(next_) +
                    " in formatted transfer, got " + kindName(item),
                step.position);
  }

  const Format::Program& p_;
  std::span<const FormatItem> items_;
  std::string& record_;
  Sink& sink_;
  std::size_t next_ = 0;
  std::int32_t scale_ = 0;
  std::size_t blanks_ = 0;
  std::size_t produced_ = 0;
};

template <class Sink>
void run(const Format::Program& program, std::span<const FormatItem> items, std::string& record,
         Sink sink) {
  Writer<Sink>(program, items, record, sink).run();
}

}  // namespace

Format::Format(std::unique_ptr<Program> program) : program_(std::move(program)) {}
Format::Format(Format&&) noexcept = default;
Format& Format::operator=(Format&&) noexcept = default;
Format::~Format() = default;

Format Format::parse(std::string_view text) {
  auto program = std::make_unique<Program>();
  program->text.assign(text);
  Parser(*program).parse();
  return Format(std::move(program));
}

void Format::layout(std::span<const FormatItem> items, std::vector<std::string>& records) const {
  std::string record;
  run(*program_, items, record, [&records](std::string& done) { records.push_back(done); });
}

void writeFormatted(TextUnit& unit, const Format& format, std::span<const FormatItem> items) {
  std::string record;
  record.reserve(256);
  run(*format.program_, items, record, [&unit](std::string& done) { unit.writeRecord(done); });
}

void writeFormatted(TextUnit& unit, std::string_view format, std::span<const FormatItem> items) {
  writeFormatted(unit, Format::parse(format), items);
}

}  // namespace vprf
