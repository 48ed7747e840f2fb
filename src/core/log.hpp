// Portable: the shell's log, its entries and its rotation; the file calls beneath are
// core/log_file.hpp's.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvuno::log {

enum class Level { Info, Warning, Error };

// Where a log keeps its files and how much of them.
struct Settings {
  std::filesystem::path folder;
  std::string name = "tarvuno.log";
  // A file that has reached this size becomes `<name>.1`, the older ones move up by one.
  std::uint64_t rotate_at = 1024 * 1024;
  // Rotated files kept beside the current one; at least one.
  int kept = 3;
};

// The longest text of one entry, in bytes; the rest is left out and counted.
inline constexpr std::size_t kMaxText = 2000;

// One entry: "<time> [<pid>] <LEVEL> <text>" and a line feed, the time in UTC as ISO 8601 to the
// millisecond. The text is made one line of UTF-8: control characters are escaped ("\n", "\x1b"),
// bytes that are not UTF-8 become U+FFFD, and what lies beyond kMaxText is cut off.
std::string entry(std::chrono::system_clock::time_point time, std::uint32_t pid, Level level,
                  std::string_view text);

// A log in a folder, written by a thread of its own: `write` only queues the entry, so no caller
// ever waits for the disk, and any thread may call it. A folder that cannot be made or written, a
// full disk or a file that goes away never stops or holds up the caller: what cannot be written
// is dropped and counted, and the count is logged once writing works again. Several processes
// may log into the same folder at once; each entry reaches the file whole.
class Logger {
 public:
  // `earlier`: entries made before the log existed, written first.
  explicit Logger(Settings settings, std::vector<std::string> earlier = {});
  ~Logger();  // writes what is queued, then stops
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void write(Level level, std::string_view text);
  // Waits at most `limit` until every entry written so far has reached the file or been given
  // up; whether that happened in time.
  bool flush(std::chrono::milliseconds limit);
  // The current file.
  const std::filesystem::path& path() const;

 private:
  struct Shared;
  void enqueue(std::string line);

  std::shared_ptr<Shared> shared_;
  std::thread writer_;
};

// The shell's own log, one per process. Entries made before `open` are kept (the last few) and
// written once it is open; without it they go nowhere.
void open(Settings settings);
// The file the shell logs into; empty until the log is open.
std::filesystem::path file();

// One line on standard error, and in the log.
void report(Level level, std::string_view line);
// One line on standard error as it stands, and in the log as `logged`: the form without what
// must not be kept in a file.
void report(Level level, std::string_view line, std::string_view logged);
// One line in the log alone.
void note(Level level, std::string_view line);

// Waits at most `limit` for the log to be written: before the process ends.
void flush(std::chrono::milliseconds limit);

}  // namespace tarvuno::log
