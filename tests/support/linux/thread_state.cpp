/*
 * Reads Linux's per-thread entries under /proc/self/task to tell tests which threads exist and
 * when one of them has gone to sleep on a futex.
 */
#include "support/thread_state.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace tarvuno::test_support {

std::uint64_t current_thread_id() {
  return static_cast<std::uint64_t>(::gettid());
}

bool wait_until_parked(std::uint64_t id, std::chrono::milliseconds timeout) {
  const std::string task = "/proc/self/task/" + std::to_string(id);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The first field is the number of the system call the thread is blocked in, if any.
    std::ifstream syscall_file(task + "/syscall");
    // The entry disappears when the thread ends, so waiting longer could not succeed.
    if (!syscall_file) return false;
    std::string number;
    syscall_file >> number;
    std::ifstream stat_file(task + "/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
    // The thread name in parentheses may itself hold ")", so the last one counts: in "7 (a) b) S
    // 1" the state letter stands two characters after it.
    const std::size_t state = stat.rfind(')');
    if (number == std::to_string(SYS_futex) && state != std::string::npos &&
        stat.compare(state + 2, 1, "S") == 0) {
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

std::size_t thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

}  // namespace tarvuno::test_support
