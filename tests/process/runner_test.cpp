/*
 * Runs a real test child through the runner and checks what comes back, either as a stream of
 * events from start or as one collected result from run_to_completion. The child is told what to
 * do by a list of actions, so each test scripts its output, input, delays and exit code. Expected
 * values that differ between systems, such as killed() and broken_pipe_text(), come from
 * platform-specific test code. Tests that give up the child handle do so by moving it into a scope
 * that ends at once.
 */
#include "process/runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "process/runner_test_support.hpp"

namespace tarvuno::process {
namespace {

using namespace std::chrono_literals;
using namespace testing;

TEST(Start, OutputBecomesLineEventsThenTermination) {
  struct Case {
    const char* name;
    std::vector<std::string> actions;
    std::optional<text::Encoding> encoding;
    Events events;
  };
  // Bytes travel to the child as hex because a command line argument cannot hold the NULs of the
  // UTF-16 row. The CR row relies on its bytes arriving in one read: "b\rc\n" is one line only
  // because its LF is seen together with the CR.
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
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Command command = child(test.actions);
    command.encoding = test.encoding;
    Result<Started> started = start(command);
    ASSERT_TRUE(started) << started.error().message;
    // The whole sequence is compared, so a missing, extra or misplaced event fails, and so does a
    // termination that is not last.
    EXPECT_EQ(drain(started->events), test.events);
  }
}

TEST(Start, TerminationComesAfterEveryLine) {
  // A short-lived child is where its exit could overtake its last line; repeating the run gives
  // such a race more chances to show.
  for (int round = 0; round < 30; ++round) {
    Result<Started> quick = start(child({"out", hex("x\n")}));
    ASSERT_TRUE(quick);
    ASSERT_EQ(drain(quick->events), (Events{Stdout{"x\n"}, exited(0)}));
  }
  Result<Started> busy = start(child({"lines", "20000", "err-lines", "20000", "exit", "5"}));
  ASSERT_TRUE(busy);
  const Events events = drain(busy->events);
  // 20000 lines from each stream and one termination. How the two streams interleave is not fixed,
  // so only the count and the last event are checked.
  ASSERT_EQ(events.size(), 40001u);
  EXPECT_EQ(events.back(), CommandEvent(exited(5)));
}

TEST(Start, AChildWhoseEventsNobodyReadsStillRunsToItsEnd) {
  // The random suffix keeps test runs that share the temporary directory from seeing each other's
  // file.
  const std::filesystem::path done =
      std::filesystem::temp_directory_path() /
      ("process_test_done_" + std::to_string(std::random_device()()));
  std::filesystem::remove(done);
  // The file is created only after all lines are written. They come to over 3 MB, far more than a
  // pipe normally holds, so a child whose output was no longer read would block and never reach
  // "touch".
  Result<Started> started = start(child({"lines", "300000", "touch", done.string()}));
  ASSERT_TRUE(started);
  { auto dropped = std::move(started->events); }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(std::filesystem::exists(done));
  // On Windows the file cannot go while the child still holds it open.
  std::error_code busy;
  // Tries again only while removal reports an error; a file that does not exist gives false
  // without one and ends the loop. The deadline is the one set above, not a new 30 seconds.
  while (!std::filesystem::remove(done, busy) && busy &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
}

TEST(Start, ReleasingTheHandleClosesInputButLeavesTheChildRegistered) {
  Result<Started> started = start(child({"read-stdin", "sleep-ms", "60000"}));
  ASSERT_TRUE(started);
  ASSERT_TRUE(started->child.write("abc"));
  { auto released = std::move(started->child); }
  // The child prints its count only at the end of its input, so this line proves that releasing
  // the handle closed the pipe after the three bytes of "abc".
  EXPECT_EQ(started->events.recv(), CommandEvent(Stdout{"3\n"}));
  // The handle is gone, so the child can be reached only through the runner's own record of it.
  // Without that, the drain below would wait out the 60 seconds of sleep.
  kill_all();
  EXPECT_EQ(drain(started->events), Events{killed()});
}

TEST(Start, TheStartupHandshakeReachesTheBackend) {
  Result<Command> backend = Command::backend("process_child");
  ASSERT_TRUE(backend) << backend.error().message;
  backend->args = {"out", hex("up\n"), "read-stdin"};
  Result<Started> started = start(*backend);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->events.recv(), CommandEvent(Stdout{"up\n"}));
  // With its line feed this message is 24 bytes long, the number the child prints once its input
  // is closed.
  ASSERT_TRUE(started->child.write("Initialization complete\n"));
  { auto released = std::move(started->child); }
  EXPECT_EQ(drain(started->events), (Events{Stdout{"24\n"}, exited(0)}));
}

TEST(Kill, EndsARunningChildAndSucceedsOnceItHasExited) {
  Result<Started> running = start(child({"sleep-ms", "60000"}));
  ASSERT_TRUE(running);
  // kill is called on an rvalue, so the handle counts as used up afterwards; the events are a
  // separate member and can still be drained.
  EXPECT_TRUE(std::move(running->child).kill());
  EXPECT_EQ(drain(running->events), Events{killed()});

  Result<Started> finished = start(child({"exit", "0"}));
  ASSERT_TRUE(finished);
  // Draining to the termination first makes sure the child has ended before kill is called, which
  // must then succeed all the same.
  EXPECT_EQ(drain(finished->events), Events{exited(0)});
  EXPECT_TRUE(std::move(finished->child).kill());
}

TEST(Write, DeliversLargeBuffersAndReportsAClosedInput) {
  Result<Started> reading = start(child({"read-stdin"}));
  ASSERT_TRUE(reading);
  // 1 << 20 is 1048576 bytes, more than a pipe holds by default, so the write can finish only
  // while the child is reading.
  ASSERT_TRUE(reading->child.write(std::string(1 << 20, 'x')));
  { auto released = std::move(reading->child); }
  EXPECT_EQ(drain(reading->events), (Events{Stdout{"1048576\n"}, exited(0)}));

  Result<Started> gone = start(child({"exit", "0"}));
  ASSERT_TRUE(gone);
  // Waiting for the exit matters: while the child still had its end of the pipe open, the write
  // below could succeed by merely filling the buffer.
  EXPECT_EQ(drain(gone->events), Events{exited(0)});
  // Nobody reads the pipe any more: the write fails with the system's text, and nothing (such
  // as SIGPIPE) ends this process.
  Result<void> written = gone->child.write("late");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, broken_pipe_text());
}

TEST(RunToCompletion, CollectsBothStreamsInFull) {
  // The child writes all of standard error before any standard output. A runner that read standard
  // output to its end first would leave the child blocked on a full error pipe, and both would
  // wait forever.
  Result<Output> output =
      run_to_completion(child({"err-lines", "100000", "lines", "100000", "exit", "4"}));
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_EQ(output->code, 4);
  EXPECT_EQ(output->signal, std::nullopt);
  // Each line is "line ", its number and a line feed: 6 bytes for each of 100000 lines makes
  // 600000, and the digits of 0 to 99999 add 488890.
  EXPECT_EQ(output->stdout_text.size(), 1088890u);
  EXPECT_EQ(output->stderr_text, output->stdout_text);
  EXPECT_TRUE(output->stdout_text.ends_with("line 99999\n"));
}

TEST(RunToCompletion, DecodesWholeOutputs) {
  struct Case {
    const char* name;
    std::vector<std::string> actions;
    std::optional<text::Encoding> encoding;
    // Holds the expected standard output and standard error, or the error whose message the run
    // must return.
    Result<std::pair<std::string, std::string>> texts;
  };
  // Here a stream is decoded as a whole, not line by line, so indexes count from its start: "ok"
  // takes 0 and 1, and the cut-off sequence begins at 2. In the last row the second FF FE is
  // ordinary text, U+FEFF, which is EF BB BF in UTF-8.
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

TEST(RunToCompletion, ReportsAStartFailure) {
  Result<Output> output = run_to_completion(Command::of(missing_program()));
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().message, missing_program_text());
}

// A NUL ends a C string, so the program would get less than the caller checked; an environment
// name with "=" would reach it as another variable. The runner refuses such a command before
// anything starts, whoever hands it over.
TEST(Start, RefusesACommandTheProgramWouldNotReceiveAsItIs) {
  // The file that the child would create if a refused command ran after all; its absence is the
  // proof that nothing started.
  const std::filesystem::path ran = std::filesystem::temp_directory_path() /
                                    ("process_test_ran_" + std::to_string(std::random_device()()));
  std::filesystem::remove(ran);
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    std::vector<std::string> extra_args;
    std::optional<std::string> cwd;
    Env env;
    std::string text;
  };
  // The lengths are given so that the strings keep the bytes behind the NUL. Positions count from
  // zero within the arguments: "touch" is 0, its path 1, and the first extra argument 2.
  const Case cases[] = {
      {"nul in an argument",
       {std::string("/etc/passwd\0.csv", 16)},
       std::nullopt,
       {},
       "Argument at position 2 holds a NUL character, which the program cannot receive"},
      {"nul in the working directory",
       {},
       std::string("/tmp\0/nowhere", 13),
       {},
       "The working directory holds a NUL character, which the program cannot receive"},
      {"nul in a variable name",
       {},
       std::nullopt,
       {{std::string("LANG\0PATH", 9), "C"}},
       "An environment variable name holds a NUL character, which the program cannot receive"},
      {"nul in a variable value",
       {},
       std::nullopt,
       {{"A", "1"}, {"LANG", std::string("C\0PATH=/x", 9)}},
       "The value of environment variable LANG holds a NUL character, which the program cannot "
       "receive"},
      {"empty variable name",
       {},
       std::nullopt,
       {{"", "1"}},
       "Environment variable names cannot be empty"},
      {"variable name holding =",
       {},
       std::nullopt,
       {{"PATH=/x", "1"}},
       "The environment variable name PATH=/x holds \"=\", which the program would read as the "
       "end of the name"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Command command = child({"touch", ran.string()});
    command.args.insert(command.args.end(), test.extra_args.begin(), test.extra_args.end());
    command.cwd = test.cwd;
    command.env = test.env;
    Result<Started> started = start(command);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, test.text);
    // Both ways of running a command must refuse it with the same text.
    Result<Output> output = run_to_completion(command);
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error().message, test.text);
    EXPECT_FALSE(std::filesystem::exists(ran));
    // Clears the file even though none is expected, so that one failing row does not make the
    // later ones fail too.
    std::filesystem::remove(ran);
  }
  // Up to the NUL this is the path of the real test child, so a path cut short there would start
  // it and create the file.
  Command program = Command::of(std::string(PROCESS_CHILD_PATH) + std::string("\0x", 2));
  program.args = {"touch", ran.string()};
  Result<Output> output = run_to_completion(program);
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().message,
            "The program path holds a NUL character, which the system cannot receive");
  EXPECT_FALSE(std::filesystem::exists(ran));
}

TEST(Command, BackendLivesBesideTheExecutable) {
  Result<Command> backend = Command::backend("process_child");
  ASSERT_TRUE(backend);
  // Compared as paths in the platform's preferred form, so that a build path written with forward
  // slashes also matches on Windows.
  EXPECT_EQ(std::filesystem::path(backend->program),
            std::filesystem::path(PROCESS_CHILD_PATH).make_preferred());
  EXPECT_TRUE(backend->args.empty());
  // With no encoding set, output is decoded as strict UTF-8, and invalid bytes give errors instead
  // of replacement characters.
  EXPECT_FALSE(backend->encoding);
}

}  // namespace
}  // namespace tarvuno::process
