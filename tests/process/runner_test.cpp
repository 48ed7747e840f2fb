#include "process/runner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
// glibc 2.36 declares the pidfd functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/posix/unique_fd.hpp"

namespace tarvuno::process {

void PrintTo(const Stdout& event, std::ostream* out) {
  *out << "Stdout(" << ::testing::PrintToString(event.line) << ")";
}
void PrintTo(const Stderr& event, std::ostream* out) {
  *out << "Stderr(" << ::testing::PrintToString(event.line) << ")";
}
void PrintTo(const ErrorEvent& event, std::ostream* out) {
  *out << "Error(" << event.message << ")";
}
void PrintTo(const Terminated& event, std::ostream* out) {
  *out << "Terminated(code " << ::testing::PrintToString(event.code) << ", signal "
       << ::testing::PrintToString(event.signal) << ")";
}

namespace {

using namespace std::chrono_literals;
using Events = std::vector<CommandEvent>;

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

Command child(std::vector<std::string> actions) {
  Command command = Command::of(PROCESS_CHILD_PATH);
  command.args = std::move(actions);
  return command;
}

Events drain(runtime::Receiver<CommandEvent>& events) {
  Events received;
  while (std::optional<CommandEvent> event = events.recv()) received.push_back(std::move(*event));
  return received;
}

Terminated exited(int code) {
  return Terminated{.code = code, .signal = {}};
}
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

TEST(Start, OutputBecomesLineEventsThenTermination) {
  struct Case {
    const char* name;
    std::vector<std::string> actions;
    std::optional<text::Encoding> encoding;
    Events events;
  };
  const Case cases[] = {
      {"last line without terminator, exit code",
       {"out", hex("line1\nline2"), "exit", "3"},
       std::nullopt,
       {Stdout{"line1\n"}, Stdout{"line2"}, exited(3)}},
      {"cr and lf rules within one read",
       {"out", hex("a\r\nb\rc\n10%\r20%\r")},
       std::nullopt,
       {Stdout{"a\r\n"}, Stdout{"b\rc\n"}, Stdout{"10%\r"}, Stdout{"20%\r"}, exited(0)}},
      {"standard error", {"err", hex("warning\n")}, std::nullopt, {Stderr{"warning\n"}, exited(0)}},
      {"invalid utf-8 is an error for that line only",
       {"out", hex("ok\n\xC3\x28\nafter\n\xE2\x82")},
       std::nullopt,
       {Stdout{"ok\n"}, ErrorEvent{"invalid utf-8 sequence of 1 bytes from index 0"},
        Stdout{"after\n"}, ErrorEvent{"incomplete utf-8 byte sequence from index 0"}, exited(0)}},
      {"utf-16le drops its bom",
       {"out", hex(std::string_view("\xFF\xFEh\0i\0", 6))},
       text::Encoding::for_label("utf-16le"),
       {Stdout{"hi"}, exited(0)}},
      {"utf-8 drops the bom of every line and replaces bad bytes",
       {"out", hex("\xEF\xBB\xBF"
                   "a\n\xEF\xBB\xBF"
                   "b\xFF\n")},
       text::Encoding::for_label("utf-8"),
       {Stdout{"a\n"}, Stdout{"b\xEF\xBF\xBD\n"}, exited(0)}},
      {"ended by a signal", {"raise", "15"}, std::nullopt, {killed_by(15)}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Command command = child(test.actions);
    command.encoding = test.encoding;
    Result<Started> started = start(command);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_EQ(drain(started->events), test.events);
  }
}

TEST(Start, TerminationComesAfterEveryLine) {
  for (int round = 0; round < 30; ++round) {
    Result<Started> quick = start(child({"out", hex("x\n")}));
    ASSERT_TRUE(quick);
    ASSERT_EQ(drain(quick->events), (Events{Stdout{"x\n"}, exited(0)}));
  }
  Result<Started> busy = start(child({"lines", "20000", "err-lines", "20000", "exit", "5"}));
  ASSERT_TRUE(busy);
  const Events events = drain(busy->events);
  ASSERT_EQ(events.size(), 40001u);
  EXPECT_EQ(events.back(), CommandEvent(exited(5)));
}

TEST(Start, AChildWhoseEventsNobodyReadsStillRunsToItsEnd) {
  const std::filesystem::path done =
      std::filesystem::temp_directory_path() / ("process_test_done_" + std::to_string(getpid()));
  std::filesystem::remove(done);
  Result<Started> started = start(child({"lines", "300000", "touch", done.string()}));
  ASSERT_TRUE(started);
  { auto dropped = std::move(started->events); }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(std::filesystem::exists(done));
  std::filesystem::remove(done);
}

TEST(Start, ReleasingTheHandleClosesInputButLeavesTheChildRegistered) {
  Result<Started> started = start(child({"read-stdin", "sleep-ms", "60000"}));
  ASSERT_TRUE(started);
  ASSERT_TRUE(started->child.write("abc"));
  { auto released = std::move(started->child); }
  EXPECT_EQ(started->events.recv(), CommandEvent(Stdout{"3\n"}));
  kill_all();
  EXPECT_EQ(drain(started->events), Events{killed_by(9)});
}

TEST(Start, TheStartupHandshakeReachesTheBackend) {
  Result<Command> backend = Command::backend("process_child");
  ASSERT_TRUE(backend) << backend.error().message;
  backend->args = {"out", hex("up\n"), "read-stdin"};
  Result<Started> started = start(*backend);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->events.recv(), CommandEvent(Stdout{"up\n"}));
  ASSERT_TRUE(started->child.write("Initialization complete\n"));
  { auto released = std::move(started->child); }
  EXPECT_EQ(drain(started->events), (Events{Stdout{"24\n"}, exited(0)}));
}

TEST(Start, ChildrenOutliveTheThreadThatStartedThemButNotAKilledParent) {
  Command parent = Command::of(PROCESS_PARENT_PATH);
  parent.args = {PROCESS_CHILD_PATH, "sleep-ms", "300", "out", hex("alive\n"), "sleep-ms", "60000"};
  Result<Started> started = start(parent);
  ASSERT_TRUE(started) << started.error().message;
  const std::optional<CommandEvent> pid_line = started->events.recv();
  ASSERT_TRUE(pid_line && std::holds_alternative<Stdout>(*pid_line));
  const UniqueFd grandchild(pidfd_open(std::stoi(std::get<Stdout>(*pid_line).line), 0));
  ASSERT_TRUE(grandchild);
  // The parent started it from a thread that has ended since.
  EXPECT_EQ(started->events.recv(), CommandEvent(Stdout{"alive\n"}));

  ASSERT_TRUE(std::move(started->child).kill());
  EXPECT_EQ(drain(started->events), Events{killed_by(9)});
  pollfd gone{.fd = grandchild.get(), .events = POLLIN, .revents = 0};
  EXPECT_EQ(poll(&gone, 1, 10000), 1) << "the child outlived its killed parent";
}

TEST(Kill, EndsARunningChildAndSucceedsOnceItHasExited) {
  Result<Started> running = start(child({"sleep-ms", "60000"}));
  ASSERT_TRUE(running);
  EXPECT_TRUE(std::move(running->child).kill());
  EXPECT_EQ(drain(running->events), Events{killed_by(9)});

  Result<Started> finished = start(child({"exit", "0"}));
  ASSERT_TRUE(finished);
  EXPECT_EQ(drain(finished->events), Events{exited(0)});
  EXPECT_TRUE(std::move(finished->child).kill());
}

TEST(Write, DeliversLargeBuffersAndReportsAClosedInput) {
  Result<Started> reading = start(child({"read-stdin"}));
  ASSERT_TRUE(reading);
  ASSERT_TRUE(reading->child.write(std::string(1 << 20, 'x')));
  { auto released = std::move(reading->child); }
  EXPECT_EQ(drain(reading->events), (Events{Stdout{"1048576\n"}, exited(0)}));

  Result<Started> gone = start(child({"exit", "0"}));
  ASSERT_TRUE(gone);
  EXPECT_EQ(drain(gone->events), Events{exited(0)});
  // Nobody reads the pipe any more: the write fails with the system's text, and no SIGPIPE
  // ends this process.
  Result<void> written = gone->child.write("late");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "Broken pipe (os error 32)");
}

TEST(Start, AFailedStartLeavesNoDescriptorOpen) {
  Command missing_program = Command::of("/nonexistent/program");
  Command missing_directory = child({});
  missing_directory.cwd = "/nonexistent/directory";
  for (const Command& command : {missing_program, missing_directory}) {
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

TEST(RunToCompletion, CollectsBothStreamsInFull) {
  Result<Output> output =
      run_to_completion(child({"err-lines", "100000", "lines", "100000", "exit", "4"}));
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_EQ(output->code, 4);
  EXPECT_EQ(output->signal, std::nullopt);
  EXPECT_EQ(output->stdout_text.size(), 1088890u);
  EXPECT_EQ(output->stderr_text, output->stdout_text);
  EXPECT_TRUE(output->stdout_text.ends_with("line 99999\n"));
}

TEST(RunToCompletion, DecodesWholeOutputs) {
  struct Case {
    const char* name;
    std::vector<std::string> actions;
    std::optional<text::Encoding> encoding;
    Result<std::pair<std::string, std::string>> texts;
  };
  const Case cases[] = {
      {"strict utf-8",
       {"out", hex("a\n"), "err", hex("\xC3\xA9")},
       std::nullopt,
       std::pair{"a\n", "\xC3\xA9"}},
      {"invalid standard output",
       {"out", hex("\xC3\x28")},
       std::nullopt,
       std::unexpected(Error("invalid utf-8 sequence of 1 bytes from index 0"))},
      {"invalid standard error",
       {"out", hex("ok"), "err", hex("ok\xE2\x82")},
       std::nullopt,
       std::unexpected(Error("incomplete utf-8 byte sequence from index 2"))},
      {"with an encoding bad bytes are replaced",
       {"out", hex("\xC3\x28")},
       text::Encoding::for_label("utf-8"),
       std::pair{"\xEF\xBF\xBD(", ""}},
      {"only the leading bom is dropped",
       {"out", hex(std::string_view("\xFF\xFEh\0\xFF\xFE", 6))},
       text::Encoding::for_label("utf-16le"),
       std::pair{"h\xEF\xBB\xBF", ""}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Command command = child(test.actions);
    command.encoding = test.encoding;
    Result<Output> output = run_to_completion(command);
    if (!test.texts) {
      ASSERT_FALSE(output);
      EXPECT_EQ(output.error().message, test.texts.error().message);
      continue;
    }
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(output->stdout_text, test.texts->first);
    EXPECT_EQ(output->stderr_text, test.texts->second);
  }
}

TEST(RunToCompletion, AppliesEnvironmentAndWorkingDirectory) {
  setenv("PROCESS_TEST_INHERITED", "kept", 1);
  Command inherited = child({"env", "PROCESS_TEST_INHERITED", "env", "ADDED"});
  inherited.env = {{"ADDED", "1"}};
  Command overridden = inherited;
  overridden.env["PROCESS_TEST_INHERITED"] = "replaced";
  Command cleared = inherited;
  cleared.clear_env = true;
  Command moved = child({"cwd"});
  moved.cwd = "/tmp";
  const std::pair<Command, std::string> cases[] = {
      {inherited, "kept\n1\n"},
      {overridden, "replaced\n1\n"},
      {cleared, "<unset>\n1\n"},
      {moved, "/tmp\n"},
  };
  for (const auto& [command, expected] : cases) {
    Result<Output> output = run_to_completion(command);
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(output->stdout_text, expected);
  }
}

TEST(RunToCompletion, ReportsASignalInsteadOfACode) {
  Result<Output> output = run_to_completion(child({"out", hex("partial"), "raise", "9"}));
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_EQ(output->code, std::nullopt);
  EXPECT_EQ(output->signal, 9);
  EXPECT_EQ(output->stdout_text, "partial");
}

TEST(RunToCompletion, ReportsAStartFailure) {
  Result<Output> output = run_to_completion(Command::of("/nonexistent/program"));
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().message, "No such file or directory (os error 2)");
}

TEST(Command, BackendLivesBesideTheExecutable) {
  Result<Command> backend = Command::backend("process_child");
  ASSERT_TRUE(backend);
  EXPECT_EQ(backend->program, PROCESS_CHILD_PATH);
  EXPECT_TRUE(backend->args.empty());
  EXPECT_FALSE(backend->encoding);
}

}  // namespace
}  // namespace tarvuno::process
