/*
 * Puts a Logger on a tiny tmpfs that is full or read-only and shows that callers are not held up,
 * that lost entries are counted, and that logging resumes once writing is possible again. Each
 * test body runs in a forked child with its own mount namespace, so the mounts stay invisible to
 * the rest of the system. Results come back only as an exit code: 0 for success, 1 from failed, or
 * kSkipped, which the parent turns into a skipped test.
 */
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "core/log.hpp"

namespace tarvuno::log {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Must differ from the 0 and 1 that the bodies return, or a skipped run would pass for a result.
constexpr int kSkipped = 77;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `body` in a child process whose own mount namespace has a small tmpfs at `folder`
// (mounted with `flags` and `options`); the child's exit code is what `body` returns, kSkipped
// where the system gives no mount namespace.
int with_small_filesystem(const fs::path& folder, unsigned long flags, const char* options,
                          const std::function<int()>& body) {
  // Made before the fork, so that the parent can remove it afterwards whatever becomes of the
  // child.
  fs::create_directories(folder);
  const pid_t child = ::fork();
  if (child == 0) {
    // The order matters. The child first gets its own namespace, then makes every mount in it
    // private, since a shared mount would pass the tmpfs on to the parent's namespace; only then
    // is the tmpfs mounted. The namespace goes when the child exits, and the mount with it. _exit
    // leaves out the exit handlers and stream flushing inherited from the test program.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tarvuno-log-test", folder.c_str(), "tmpfs", flags, options) != 0) {
      ::_exit(kSkipped);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::remove_all(folder);
  // A child killed by a signal gives 128 plus its number, for example 139 for signal 11, so a
  // crash cannot look like success or a skip.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A test assertion in the child would not reach the parent's results, so the reason goes to
// standard error and the returned 1 becomes the exit code.
int failed(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  return 1;
}

// Logs `count` entries while the disk cannot take them all; none may hold the logger up.
bool logs_without_waiting(Logger& logger, int count) {
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < count; ++n) {
    logger.write(Level::Info, "lost " + std::to_string(n) + " " + std::string(300, 'x'));
  }
  // flush has to succeed even though entries are lost: it waits until they are dealt with, not
  // until they are stored. The two-second limit covers the writes and the flush together.
  return logger.flush(5s) && std::chrono::steady_clock::now() - start < 2s;
}

// The process id keeps test runs going on at the same time out of each other's folders.
fs::path test_folder(const char* name) {
  return fs::temp_directory_path() /
         (std::string("tarvuno-log-") + name + "-" + std::to_string(::getpid()));
}

TEST(LoggerOnLinux, AFullDiskLosesEntriesWithoutWaitingAndTheLossIsLoggedOnceThereIsRoom) {
  const fs::path mount = test_folder("full");
  const int outcome = with_small_filesystem(mount, 0, "size=64k", [&] {
    Logger logger(Settings{.folder = mount / "logs"});
    logger.write(Level::Info, "before");
    // Flushing here makes sure that the log file and its first entry exist before the filler takes
    // the remaining space.
    if (!logger.flush(5s)) return failed("the first entry was not written");
    {
      std::ofstream filler(mount / "filler", std::ios::binary);
      const std::string block(4096, 'f');
      // Writes blocks until the stream fails, which happens when the 64k are used up.
      while (filler.write(block.data(), block.size())) {
      }
    }
    if (!logs_without_waiting(logger, 50)) return failed("logging waited for the full disk");
    // Emptying the file gives its space back without touching the log.
    fs::resize_file(mount / "filler", 0);
    logger.write(Level::Info, "room again");
    if (!logger.flush(5s)) return failed("the entry after the disk emptied was not written");
    // The entries that fitted are whole; the one a write cut short ends before the notice of
    // how many were lost, and those two counts make up all of them.
    const std::regex whole(R"(^\S+Z \[\d+\] INFO  lost \d+ x{300}$)");
    const std::regex notice(
        R"(^\S+Z \[\d+\] WARN  log: (\d+) entries could not be written and are left out$)");
    std::istringstream lines(contents(mount / "logs" / "tarvuno.log"));
    std::string line;
    // -1 stands for no notice seen, which the check at the last entry rejects along with a count
    // of zero.
    int written = 0, lost = -1;
    std::getline(lines, line);
    if (!line.ends_with(" INFO  before")) return failed("the first entry is gone", line);
    while (std::getline(lines, line)) {
      std::smatch parts;
      if (std::regex_match(line, whole)) {
        ++written;
      } else if (std::regex_match(line, parts, notice)) {
        lost = std::stoi(parts[1].str());
      } else if (line.ends_with(" INFO  room again")) {
        // If 11 entries were stored whole, the notice has to say 39. A torn entry is not in
        // `written`, so it must be among the lost.
        if (lost <= 0 || written + lost != 50) {
          return failed("entries unaccounted for",
                        std::to_string(written) + " written, " + std::to_string(lost) + " lost");
        }
        return lines.peek() == EOF ? 0 : failed("entries after the last one");
      } else if (lines.peek() != EOF) {
        // A torn entry: the notice must follow it at once.
        std::string next;
        std::getline(lines, next);
        // The remains of a cut entry have to end in a line break of their own, or the notice would
        // be glued to them and match nothing.
        if (!std::regex_match(next, parts, notice)) return failed("a broken entry", line);
        lost = std::stoi(parts[1].str());
      } else {
        return failed("a broken entry", line);
      }
    }
    return failed("the entry after the disk emptied is missing");
  });
  if (outcome == kSkipped) GTEST_SKIP() << "no mount namespace for a small file system";
  EXPECT_EQ(outcome, 0);
}

TEST(LoggerOnLinux, AReadOnlyFolderLosesEntriesWithoutWaitingUntilItCanBeWritten) {
  const fs::path mount = test_folder("read-only");
  const int outcome = with_small_filesystem(mount, MS_RDONLY, "size=64k", [&] {
    Logger logger(Settings{.folder = mount / "logs"});
    if (!logs_without_waiting(logger, 20)) return failed("logging waited for the read-only folder");
    if (fs::exists(mount / "logs")) return failed("a folder appeared on a read-only file system");
    // Remounting without MS_RDONLY is what makes the file system writable; the source and type are
    // ignored for a remount.
    if (::mount(nullptr, mount.c_str(), nullptr, MS_REMOUNT, "size=64k") != 0) {
      return failed("cannot make the file system writable");
    }
    // Longer than the pause the logger leaves before it tries a failed folder again; without it
    // "writable" could be lost too.
    std::this_thread::sleep_for(1100ms);
    logger.write(Level::Info, "writable");
    if (!logger.flush(5s)) return failed("the entry after the remount was not written");
    const std::string text = contents(mount / "logs" / "tarvuno.log");
    // Nothing at all could be stored here, so the notice must count exactly the 20 entries logged.
    if (text.find(" WARN  log: 20 entries could not be written and are left out\n") ==
            std::string::npos ||
        !text.ends_with(" INFO  writable\n")) {
      return failed("unexpected log", text);
    }
    return 0;
  });
  // Skipping has to happen in the parent, as the child's copy of the test state is gone by now.
  if (outcome == kSkipped) GTEST_SKIP() << "no mount namespace for a small file system";
  EXPECT_EQ(outcome, 0);
}

}  // namespace
}  // namespace tarvuno::log
