#pragma once
// Files reached through fixed unit numbers, as every reader and writer of the
// run uses them: 11 configuration then job list, 15 run report, 13 model data
// then TEC map, 12 job input, 10 job output, 14 sounding file, 6 standard output.
// A relative file name is taken relative to the table's base directory (the
// run's working directory), so that a run never needs to change the
// process's working directory; messages show the name as given.
#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vprf {

inline constexpr int kConsoleUnit = 6;
// Width of every text field (file names, layouts, banner lines, job lines).
inline constexpr std::size_t kTextWidth = 128;

// What an output fault of the run (a failed write, flush or close on any unit)
// leaves of a file that a unit is writing at that moment.
enum class OnOutputFault {
  removeFile,   // nothing: the file is removed (a job's output)
  keepFlushed,  // the records up to its last flush() (the run report)
};

// True when an entry of that name exists: a regular file or a directory.
// Trailing blanks of the name are ignored; a relative name is looked up in
// `base` (empty: the process's working directory).
bool fileExists(std::string_view name, const std::filesystem::path& base = {});

// Where a file name points: the name without trailing blanks, relative to
// `base` unless it is absolute or base is empty.
std::filesystem::path resolvedPath(std::string_view name, const std::filesystem::path& base);

// One connected file. Reading is line by line from the first line; a carriage
// return directly before a line feed belongs to the line end. Writing starts a
// record per call; the first record written replaces the whole old content,
// later ones are appended, and a file never written keeps its content.
// Every write, flush and close of a written file is checked: a failure
// discards the file (see discard) and throws OutputFault "Output error on
// unit %d, file '%s': %s" with the system's reason; on standard output the
// message reads "Output error on unit 6 (standard output): %s", and a closed
// pipe throws a quiet OutputFault.
class TextUnit {
 public:
  // base: the directory relative file names are opened in (empty: the
  // process's working directory).
  TextUnit(int number, std::ostream* console = nullptr, std::filesystem::path base = {});
  ~TextUnit();
  TextUnit(const TextUnit&) = delete;
  TextUnit& operator=(const TextUnit&) = delete;

  int number() const { return number_; }
  const std::string& name() const { return name_; }
  bool connected() const;

  // Connects the unit to the file (created empty when missing); throws
  // FatalError "Cannot open file '%s': %s" when it cannot be opened.
  void open(std::string_view name, OnOutputFault onFault = OnOutputFault::removeFile);
  // Releases the file; its buffered records are written first.
  void close();
  // Releases the file after a fault of the run without caring whether its
  // buffered records reach the disk. A file this connection has written is
  // then removed or cut back to its last flush, as chosen at open; only a
  // regular file is touched (a device or a pipe is left as it is). A unit
  // without a file, or one that has only read, is simply released. Never throws.
  void discard();
  void rewind();

  // Next line without its line end, or nullopt at the end of the file (and
  // on an unconnected unit). The view is valid until the next call.
  std::optional<std::string_view> nextLine();
  // How many lines nextLine has handed out since the file was opened or
  // rewound (the number of the last line read, counted from 1).
  std::size_t linesRead() const;

  // Writes one record (text plus a line feed). A console unit writes to its
  // stream unless a file is connected; an unconnected file unit throws.
  void writeRecord(std::string_view text);
  // Hands the buffered records to the system; for a keepFlushed file they
  // are then what a fault of the run leaves in it.
  void flush();

 private:
  struct State;
  int number_;
  std::string name_;  // as given, for messages
  std::filesystem::path base_;
  std::string path_;  // the file opened: name_ in base_
  std::ostream* console_;
  std::unique_ptr<State> state_;

  [[noreturn]] void fail(int error);
  [[noreturn]] void failConsole(int error) const;
};

// The run's unit table. Unit 6 is the console stream given at construction.
class UnitTable {
 public:
  // base: the directory relative file names are opened in (empty: the
  // process's working directory).
  explicit UnitTable(std::ostream& console, std::filesystem::path base = {});
  ~UnitTable();
  UnitTable(const UnitTable&) = delete;
  UnitTable& operator=(const UnitTable&) = delete;

  TextUnit& operator[](int number);
  TextUnit& console() { return (*this)[kConsoleUnit]; }
  const std::filesystem::path& base() const { return base_; }
  // fileExists in the table's base directory.
  bool exists(std::string_view name) const { return fileExists(name, base_); }

  void open(int number, std::string_view name,
            OnOutputFault onFault = OnOutputFault::removeFile) {
    (*this)[number].open(name, onFault);
  }
  // Closing an unconnected unit does nothing.
  void close(int number) { (*this)[number].close(); }
  void rewind(int number) { (*this)[number].rewind(); }
  void flushAll();
  // Closes every unit, then flushes standard output.
  void closeAll();
  // After a fault: discards every unit's file (TextUnit::discard).
  void discardAll();

 private:
  struct Entry;
  std::ostream& consoleStream_;
  std::filesystem::path base_;
  std::unique_ptr<Entry[]> entries_;
};

// The text without trailing blanks.
std::string_view trimRight(std::string_view text);

}  // namespace vprf
