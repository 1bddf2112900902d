#pragma once
// Files reached through fixed unit numbers, as every reader and writer of the
// run uses them: 11 configuration then job list, 15 run report, 13 model data
// then TEC map, 12 job input, 10 job output, 14 sounding file, 6 standard output.
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vprf {

inline constexpr int kConsoleUnit = 6;
// Width of every text field (file names, layouts, banner lines, job lines).
inline constexpr std::size_t kTextWidth = 128;

// True when an entry of that name exists: a regular file or a directory.
// Trailing blanks of the name are ignored.
bool fileExists(std::string_view name);

// One connected file. Reading is line by line from the first line; a carriage
// return directly before a line feed belongs to the line end. Writing starts a
// record per call; the first record written replaces the whole old content,
// later ones are appended, and a file never written keeps its content.
class TextUnit {
 public:
  TextUnit(int number, std::ostream* console = nullptr);
  ~TextUnit();
  TextUnit(const TextUnit&) = delete;
  TextUnit& operator=(const TextUnit&) = delete;

  int number() const { return number_; }
  const std::string& name() const { return name_; }
  bool connected() const;

  // Connects the unit to the file (created empty when missing); throws
  // FatalError "Cannot open file '%s': %s" when it cannot be opened.
  void open(std::string_view name);
  void close();
  void rewind();

  // Next line without its line end, or nullopt at the end of the file (and
  // on an unconnected unit). The view is valid until the next call.
  std::optional<std::string_view> nextLine();

  // Writes one record (text plus a line feed). A console unit writes to its
  // stream unless a file is connected; an unconnected file unit throws.
  void writeRecord(std::string_view text);
  void flush();

 private:
  struct State;
  int number_;
  std::string name_;
  std::ostream* console_;
  std::unique_ptr<State> state_;
};

// The run's unit table. Unit 6 is the console stream given at construction.
class UnitTable {
 public:
  explicit UnitTable(std::ostream& console);
  ~UnitTable();
  UnitTable(const UnitTable&) = delete;
  UnitTable& operator=(const UnitTable&) = delete;

  TextUnit& operator[](int number);
  TextUnit& console() { return (*this)[kConsoleUnit]; }

  void open(int number, std::string_view name) { (*this)[number].open(name); }
  // Closing an unconnected unit does nothing.
  void close(int number) { (*this)[number].close(); }
  void rewind(int number) { (*this)[number].rewind(); }
  void flushAll();

 private:
  struct Entry;
  std::ostream& consoleStream_;
  std::unique_ptr<Entry[]> entries_;
};

// The text without trailing blanks.
std::string_view trimRight(std::string_view text);

}  // namespace vprf
