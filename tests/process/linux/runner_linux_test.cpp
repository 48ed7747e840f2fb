// The runner on Linux: the descriptors a child gets, its binding to the shell's life, and a
// thread that cannot be started.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
// glibc 2.36 declares the pidfd functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/posix/unique_fd.hpp"
#include "process/runner.hpp"
#include "process/runner_test_support.hpp"

namespace tarvuno::process {

namespace {

using namespace testing;

Terminated killed_by(int signal) {
  return Terminated{.code = {}, .signal = signal};
}

// Open descriptors of this process; with `inheritable_only`, those a child would inherit.
std::set<int> open_descriptors(bool inheritable_only = false) {
  std::set<int> fds;
  DIR* directory = opendir("/proc/self/fd");
  const int own = dirfd(directory);
  while (const dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == own) continue;
    if (inheritable_only && (fd <= 2 || (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0)) continue;
    fds.insert(fd);
  }
  closedir(directory);
  return fds;
}

TEST(Start, AFailedStartLeavesNoDescriptorOpen) {
  Invocation missing_program = Invocation::of("/nonexistent/program");
  Invocation missing_directory = child({});
  missing_directory.cwd = "/nonexistent/directory";
  for (const Invocation& command : {missing_program, missing_directory}) {
    const std::set<int> before = open_descriptors();
    Result<Started> started = start(command);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "No such file or directory (os error 2)");
    EXPECT_EQ(open_descriptors(), before);
  }
}

TEST(Start, ChildrenInheritNoDescriptorOfOtherChildren) {
  Result<Started> first = start(child({"sleep-ms", "60000"}));
  ASSERT_TRUE(first);
  std::set<int> expected = open_descriptors(true);
  Result<Output> second = run_to_completion(child({"fds"}));
  ASSERT_TRUE(second);
  std::set<int> inherited;
  for (std::size_t at = 0; at < second->stdout_text.size();) {
    const std::size_t end = second->stdout_text.find('\n', at);
    inherited.insert(std::stoi(second->stdout_text.substr(at, end - at)));
    at = end + 1;
  }
  EXPECT_EQ(inherited, expected);
  EXPECT_TRUE(std::move(first->child).kill());
}

TEST(Start, ChildrenOutliveTheThreadThatStartedThemButNotAKilledParent) {
  Invocation parent = Invocation::of(PROCESS_PARENT_PATH);
  parent.args = {PROCESS_CHILD_PATH, "sleep-ms", "300", "out", hex("alive\n"), "sleep-ms", "60000"};
  Result<Started> started = start(parent);
  ASSERT_TRUE(started) << started.error().message;
  const std::optional<ChildEvent> pid_line = started->events.recv();
  ASSERT_TRUE(pid_line && std::holds_alternative<Stdout>(*pid_line));
  const UniqueFd grandchild(pidfd_open(std::stoi(std::get<Stdout>(*pid_line).line), 0));
  ASSERT_TRUE(grandchild);
  // The parent started it from a thread that has ended since.
  EXPECT_EQ(started->events.recv(), ChildEvent(Stdout{"alive\n"}));

  ASSERT_TRUE(std::move(started->child).kill());
  EXPECT_EQ(drain(started->events), Events{killed_by(9)});
  pollfd gone{.fd = grandchild.get(), .events = POLLIN, .revents = 0};
  EXPECT_EQ(poll(&gone, 1, 10000), 1) << "the child outlived its killed parent";
}

// Caps the address space a little above what the process maps now: small allocations still
// succeed, but no new thread gets a stack.
void leave_no_room_for_another_thread() {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  pthread_attr_t defaults;
  std::size_t stack_size = 0;
  pthread_getattr_default_np(&defaults);
  pthread_attr_getstacksize(&defaults, &stack_size);
  pthread_attr_destroy(&defaults);
  const rlim_t cap = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + stack_size / 2;
  const rlimit limit{.rlim_cur = cap, .rlim_max = cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::abort();
}

TEST(RunnerDeathTest, AThreadThatCannotBeStartedEndsTheProcessWithoutAnException) {
  // Each case runs in a fresh process: the stacks of threads that have ended would be reused.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool child_running;  // the forking thread and a child's three threads are up already
    std::function<void()> attempt;
  };
  const Case cases[] = {
      {"the thread that forks children", false,
       [] {
         (void)start(child({"sleep-ms", "60000"}));
       }},
      {"the readers and waiter of a started child", true,
       [] {
         (void)start(child({"sleep-ms", "60000"}));
       }},
      {"the standard error reader of a child run to completion", true,
       [] { (void)run_to_completion(child({})); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EXIT(
        {
          std::optional<Result<Started>> running;
          if (test.child_running) running = start(child({"sleep-ms", "60000"}));
          if (running && !*running) std::exit(1);
          leave_no_room_for_another_thread();
          test.attempt();
        },
        ::testing::KilledBySignal(SIGABRT), "^failed to spawn thread\n$");
  }
}

}  // namespace
}  // namespace tarvuno::process
