// The runner on POSIX systems: signals, descriptors and the environment of a child.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "process/runner.hpp"
#include "process/runner_test_support.hpp"

namespace tarvuno::process {

namespace testing {

Terminated killed() {
  return Terminated{.code = {}, .signal = 9};
}
std::string broken_pipe_text() {
  return "Broken pipe (os error 32)";
}
std::string missing_program() {
  return "/nonexistent/program";
}
std::string missing_program_text() {
  return "No such file or directory (os error 2)";
}

}  // namespace testing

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

TEST(Start, ReportsTheSignalThatEndedTheChild) {
  Result<Started> started = start(child({"raise", "15"}));
  ASSERT_TRUE(started);
  EXPECT_EQ(drain(started->events), Events{killed_by(15)});
}

TEST(RunToCompletion, ReportsASignalInsteadOfACode) {
  Result<Output> output = run_to_completion(child({"out", hex("partial"), "raise", "9"}));
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_EQ(output->code, std::nullopt);
  EXPECT_EQ(output->signal, 9);
  EXPECT_EQ(output->stdout_text, "partial");
}

}  // namespace
}  // namespace tarvuno::process
