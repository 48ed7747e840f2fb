// The runner on POSIX systems: signals and the environment of a child.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "process/runner.hpp"
#include "process/runner_test_support.hpp"

namespace tarvuno::process {

namespace testing {

// Outside the unnamed namespace, as are the three functions below, because the tests in
// runner_test.cpp use them too and expect each platform's own values. A killed child has signal 9
// and no exit code.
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

TEST(RunToCompletion, AppliesEnvironmentAndWorkingDirectory) {
  // Set in this process, so the child can get it only by inheritance; the last argument replaces a
  // value that is already there.
  setenv("PROCESS_TEST_INHERITED", "kept", 1);
  Invocation inherited = child({"env", "PROCESS_TEST_INHERITED", "env", "ADDED"});
  inherited.env = {{"ADDED", "1"}};
  Invocation overridden = inherited;
  overridden.env["PROCESS_TEST_INHERITED"] = "replaced";
  Invocation cleared = inherited;
  // Only the inherited variables go: ADDED still comes from env, hence "<unset>" and then "1".
  cleared.clear_env = true;
  Invocation moved = child({"cwd"});
  moved.cwd = "/tmp";
  const std::pair<Invocation, std::string> cases[] = {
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
  // The child writes "partial" straight to the descriptor, so the bytes are in the pipe before
  // signal 9 ends it without any flushing.
  Result<Output> output = run_to_completion(child({"out", hex("partial"), "raise", "9"}));
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_EQ(output->code, std::nullopt);
  EXPECT_EQ(output->signal, 9);
  EXPECT_EQ(output->stdout_text, "partial");
}

}  // namespace
}  // namespace tarvuno::process
