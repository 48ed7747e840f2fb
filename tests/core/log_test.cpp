/*
 * Covers the log from the form of a single entry up to the process-wide log. The entry tests call
 * entry with fixed times and compare whole lines; the Logger tests write to a fresh folder and
 * read the files back through texts_in, which strips the time, pid and level and marks whatever
 * does not fit the form. Since writing goes on behind the caller's back, a test has to flush or
 * destroy the logger before it reads. Rotated files are read from the highest number down, which
 * puts the entries back in the order they were written.
 */
#include "core/log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/log_file.hpp"
#include "process/runner.hpp"

namespace tarvuno::log {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
  const fs::path folder =
      fs::temp_directory_path() / ("tarvuno-log-" + name + "-" + std::to_string(process_id()));
  // Clears what an earlier run with the same process id may have left. The folder is not created
  // again, so making it is up to the logger.
  fs::remove_all(folder);
  return folder;
}

std::string contents(const fs::path& file) {
  // Binary mode keeps line ends as they were written, on Windows too.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  // Text after the last line break is marked, so a cut-off entry cannot pass for a whole one:
  // "a\nb" gives "a" and "b<no line end>".
  if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

// The texts of the entries in `file`, oldest first; an entry not of the form is kept whole.
std::vector<std::string> texts_in(const fs::path& file) {
  // INFO and WARN are padded to five characters like ERROR, so one space always separates the
  // level from the text in the second group. The regex is static so that it is compiled only once.
  static const std::regex form(
      R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[\d+\] (INFO |WARN |ERROR) (.*)$)");
  std::vector<std::string> texts;
  for (const std::string& line : lines_of(contents(file))) {
    std::smatch parts;
    texts.push_back(std::regex_match(line, parts, form) ? parts[2].str() : "malformed: " + line);
  }
  return texts;
}

TEST(LogEntry, UtcTimeToTheMillisecondPidLevelAndText) {
  using namespace std::chrono;
  // The last millisecond of a leap day: rounding up anywhere would carry it into March.
  const auto leap_day = sys_days{2024y / February / 29} + 23h + 59min + 59s + 999ms;
  EXPECT_EQ(entry(leap_day, 4242, Level::Info, "started"),
            "2024-02-29T23:59:59.999Z [4242] INFO  started\n");
  EXPECT_EQ(entry(system_clock::time_point{}, 1, Level::Warning, "w"),
            "1970-01-01T00:00:00.000Z [1] WARN  w\n");
  EXPECT_EQ(entry(sys_days{2031y / January / 2} + 3h + 4min + 5s + 6ms, 7, Level::Error, "e"),
            "2031-01-02T03:04:05.006Z [7] ERROR e\n");
}

TEST(LogEntry, AnyTextBecomesOneLineOfUtf8) {
  const std::string replacement = "\xEF\xBF\xBD";
  // Line breaks are escaped so that text from outside cannot start a line that looks like another
  // entry. Other control characters become \xNN, and only the tab stays. Malformed UTF-8 gives one
  // replacement character per byte, not per sequence: the two bytes of "\xE2\x82" give two, and
  // the four beyond the last code point give four.
  const struct {
    std::string text, logged;
  } cases[] = {
      {"a\nforged entry\r\n", "a\\nforged entry\\r\\n"},
      {"tab\tstays", "tab\tstays"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"del\x7f", "del\\x7f"},
      {"ok \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "ok \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"bad \xFF byte", "bad " + replacement + " byte"},
      {"overlong \xC0\xAF", "overlong " + replacement + replacement},
      {"surrogate \xED\xA0\x80", "surrogate " + replacement + replacement + replacement},
      {"beyond \xF4\x90\x80\x80",
       "beyond " + replacement + replacement + replacement + replacement},
      {"cut short \xE2\x82", "cut short " + replacement + replacement},
  };
  for (const auto& c : cases) {
    const std::string line = entry({}, 1, Level::Info, c.text);
    EXPECT_EQ(line, "1970-01-01T00:00:00.000Z [1] INFO  " + c.logged + "\n") << c.logged;
  }
}

TEST(LogEntry, ALongTextIsCutAtACharacterAndSaysHowMuchIsLeftOut) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += "\xC3\xA9";  // 3000 bytes
  // The leading "x" moves each two-byte character to an odd offset. With the limit at 2000, the
  // character in bytes 1999 and 2000 straddles the cut; without the "x" the cut would fall between
  // two characters.
  const std::string line = entry({}, 1, Level::Info, "x" + text);
  // Byte kMaxText is inside a character, which goes whole: 1999 bytes stay, 1002 are left out.
  EXPECT_EQ(line, "1970-01-01T00:00:00.000Z [1] INFO  x" + text.substr(0, kMaxText - 2) +
                      "\xE2\x80\xA6 (1002 more bytes)\n");
}

TEST(Logger, RotatesBySizeAndKeepsThreeOldFiles) {
  const fs::path folder = fresh_folder("rotation");
  constexpr std::uint64_t kRotateAt = 2048;
  constexpr int kEntries = 300;
  std::size_t longest = 0;
  {
    Logger logger(Settings{.folder = folder, .rotate_at = kRotateAt, .kept = 3});
    EXPECT_EQ(logger.path(), folder / "tarvuno.log");
    for (int n = 0; n < kEntries; ++n) {
      const std::string text = "entry " + std::to_string(n) + " " + std::string(n % 90, 'x');
      // Built with the real process id, so its length is that of the entry the logger writes. The
      // longest one sets how far a file may run past the rotation size.
      longest = std::max(longest, entry({}, process_id(), Level::Info, text).size());
      logger.write(Level::Info, text);
      // Now and then the writer finds a batch of many entries.
      if (n % 40 == 0) {
        // The last flush is at n = 280. Entries 281 to 299 rely on the logger's destructor to
        // write them out before the files are read.
        ASSERT_TRUE(logger.flush(5s));
      }
    }
  }
  const std::vector<fs::path> files = {folder / "tarvuno.log.3", folder / "tarvuno.log.2",
                                       folder / "tarvuno.log.1", folder / "tarvuno.log"};
  EXPECT_FALSE(fs::exists(folder / "tarvuno.log.4"));
  std::vector<int> numbers;
  for (const fs::path& file : files) {
    ASSERT_TRUE(fs::exists(file)) << file;
    if (file != files.back()) {
      // A file is rotated only once it has reached 2048 bytes, and entries are not split. At 2047
      // bytes it still takes one whole entry, so it ends less than one entry past the limit. The
      // current file is exempt, as it may have any size.
      EXPECT_GE(fs::file_size(file), kRotateAt) << file;
      EXPECT_LT(fs::file_size(file), kRotateAt + longest) << file;
    }
    for (const std::string& text : texts_in(file)) {
      ASSERT_TRUE(text.starts_with("entry ")) << text;
      // Skips "entry "; stoi then stops at the space before the padding.
      numbers.push_back(std::stoi(text.substr(6)));
    }
  }
  // The newest entries, in order and none missing; the oldest went with the dropped files.
  ASSERT_FALSE(numbers.empty());
  // Four files of little more than 2048 bytes cannot hold 300 entries, so number 0 must be gone.
  EXPECT_GT(numbers.front(), 0);
  EXPECT_EQ(numbers.back(), kEntries - 1);
  for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
  fs::remove_all(folder);
}

TEST(Logger, AFolderThatCannotBeMadeHoldsUpNobodyAndTheLostEntriesAreCountedLater) {
  const fs::path parent = fresh_folder("blocked");
  fs::create_directories(parent);
  // A file where the log's folder should be.
  const fs::path folder = parent / "logs";
  // The temporary stream closes at the end of this statement, leaving a plain file in the way.
  std::ofstream(folder) << "not a folder";
  {
    Logger logger(Settings{.folder = folder});
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < 5; ++n) logger.write(Level::Error, "unwritable " + std::to_string(n));
    // True although nothing was stored: lost entries must not keep flush waiting.
    EXPECT_TRUE(logger.flush(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    fs::remove(folder);
    // The folder is tried again after a pause, with the next entry.
    std::this_thread::sleep_for(1100ms);
    logger.write(Level::Info, "writable again");
    EXPECT_TRUE(logger.flush(5s));
  }
  // The notice comes before the first entry that gets through, so the gap shows where it happened.
  EXPECT_EQ(texts_in(folder / "tarvuno.log"),
            (std::vector<std::string>{"log: 5 entries could not be written and are left out",
                                      "writable again"}));
  fs::remove_all(parent);
}

TEST(Logger, TwoProcessesLoggingAtOnceKeepEveryEntryWholeThroughRotations) {
  const fs::path folder = fresh_folder("two-launches");
  constexpr int kEntries = 600;
  std::vector<process::Started> writers;
  for (const char* tag : {"first", "second"}) {
    process::Invocation command = process::Invocation::of(LOG_WRITER_PATH);
    command.args = {folder.string(), tag, std::to_string(kEntries), "16384"};
    auto started = process::start(command);
    ASSERT_TRUE(started) << started.error().message;
    writers.push_back(std::move(*started));
  }
  for (process::Started& writer : writers) {
    std::optional<process::Terminated> ended;
    // Reads events until the channel closes, which also waits for the writer to finish. Both
    // writers are already running by now, so their entries can overlap.
    while (auto event = writer.events.recv()) {
      if (auto* terminated = std::get_if<process::Terminated>(&*event)) ended = *terminated;
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->code, 0);
  }
  // Oldest file first; each writer's entries must all be there, whole and in its own order.
  std::vector<fs::path> files;
  // Higher numbers are older, so counting down gives oldest first; numbers that were not reached
  // are left out.
  for (int number = 16; number >= 1; --number) {
    const fs::path rotated = folder / ("tarvuno.log." + std::to_string(number));
    if (fs::exists(rotated)) files.push_back(rotated);
  }
  files.push_back(folder / "tarvuno.log");
  EXPECT_GE(files.size(), 4u) << "the writers rotated the file several times";
  std::map<std::string, int> next = {{"first", 0}, {"second", 0}};
  const std::regex form(R"(^(first|second) (\d+) x{80}$)");
  for (const fs::path& file : files) {
    for (const std::string& text : texts_in(file)) {
      std::smatch parts;
      ASSERT_TRUE(std::regex_match(text, parts, form)) << file << ": " << text;
      // Entries of the two writers may mix freely, but each writer's own numbers must go up by
      // one. After 0 and 1, a 3 fails against the expected 2, and so would a second 1.
      EXPECT_EQ(std::stoi(parts[2].str()), next[parts[1].str()]++) << file;
    }
  }
  // The loop cannot notice entries missing from the end; these totals do.
  EXPECT_EQ(next["first"], kEntries);
  EXPECT_EQ(next["second"], kEntries);
  fs::remove_all(folder);
}

TEST(ShellLog, KeepsWhatCameBeforeItOpenedAndReportsOnStandardErrorToo) {
  const fs::path folder = fresh_folder("shell");
  note(Level::Info, "before the log");
  testing::internal::CaptureStderr();
  // The first text goes to standard error and the second to the log, so the value stays out of the
  // file.
  report(Level::Error, "received ipc message with the value x", "received ipc message");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "received ipc message with the value x\n");
  // The path is empty until open is called; the two entries logged so far are held back and
  // written after it.
  EXPECT_EQ(file(), fs::path());
  open(Settings{.folder = folder});
  EXPECT_EQ(file(), folder / "tarvuno.log");
  note(Level::Warning, "after");
  flush(5s);
  // Other cases of this program may have logged before it opened: only the order of these counts.
  std::vector<std::string> texts = texts_in(folder / "tarvuno.log");
  std::erase_if(texts, [](const std::string& text) {
    return text != "before the log" && text != "received ipc message" && text != "after";
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"before the log", "received ipc message", "after"}));
  // The shell's log stays open: on Windows its folder cannot go before the process does.
  std::error_code open_still;
  // The overload with an error code does not throw, so a folder that cannot be removed yet does
  // not fail the test.
  fs::remove_all(folder, open_still);
}

}  // namespace
}  // namespace tarvuno::log
