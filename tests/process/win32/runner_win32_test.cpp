// The runner on Windows: command lines, environment blocks, exit codes, handles and the job
// that binds children to the shell.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/os_error.hpp"
#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"
#include "process/runner.hpp"
#include "process/runner_test_support.hpp"
#include "process/win32/command_line.hpp"
#include "process/win32/environment_block.hpp"
#include "support/win32/child_process.hpp"

namespace tarvuno::process {

namespace testing {

// Windows has no signals, so a killed child shows only as exit code 1 with an empty signal. This
// equals exited(1): comparing events cannot tell a kill from a child that chose code 1.
Terminated killed() {
  return Terminated{.code = 1, .signal = {}};
}
// Writing to a pipe whose read end is closed fails with ERROR_NO_DATA; ERROR_BROKEN_PIPE is what a
// reader gets.
std::string broken_pipe_text() {
  return os_error_text(ERROR_NO_DATA);
}
std::string missing_program() {
  return "C:\\nonexistent\\program.exe";
}
// The folder itself is missing, hence the path error. A bare name found nowhere gives
// ERROR_FILE_NOT_FOUND instead, as the failure table of the Start test shows.
std::string missing_program_text() {
  return os_error_text(ERROR_PATH_NOT_FOUND);
}

}  // namespace testing

namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using namespace testing;
using tarvuno::win32::from_wide;
using tarvuno::win32::to_wide;

// Splits a command line by the system's own rules and drops entry 0, the program, so the result
// compares directly with the arguments passed in. The array is one allocation, so a single
// LocalFree releases the strings too.
std::vector<std::string> parsed_by_the_system(const std::wstring& line) {
  int count = 0;
  wchar_t** parsed = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(from_wide(parsed[i]));
  LocalFree(parsed);
  return args;
}

TEST(CommandLine, EveryArgumentReadsBackAsItWasGiven) {
  const struct {
    std::string arg;
    std::wstring quoted;
  } cases[] = {
      {"plain", L"plain"},
      {"", L"\"\""},
      {"two words", L"\"two words\""},
      {"tab\there", L"\"tab\there\""},
      {"line\nbreak", L"\"line\nbreak\""},
      {"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {"\"", L"\"\\\"\""},
      {"C:\\dir\\file", L"C:\\dir\\file"},
      {"C:\\dir with blank\\", L"\"C:\\dir with blank\\\\\""},
      {"back\\\"quote", L"\"back\\\\\\\"quote\""},
      {"\\\\server\\share\\", L"\\\\server\\share\\"},
      {"trailing\\\\", L"trailing\\\\"},
      {"a\\\\ b", L"\"a\\\\ b\""},
      {"-key=value with blank", L"\"-key=value with blank\""},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
  };
  std::vector<std::string> args;
  for (const auto& c : cases) {
    EXPECT_EQ(tarvuno::win32::quote_argument(to_wide(c.arg)), c.quoted) << c.arg;
    args.push_back(c.arg);
  }
  const Result<std::wstring> line = win32::command_line("C:\\Program Files\\x.exe", args);
  ASSERT_TRUE(line);
  // The program is quoted for its blank, and the empty argument must appear as "" or it would
  // vanish and shift those after it.
  EXPECT_TRUE(line->starts_with(L"\"C:\\Program Files\\x.exe\" plain \"\" "));
  EXPECT_EQ(parsed_by_the_system(*line), args);

  // The same through a real child, read by the system and by the C runtime.
  std::vector<std::string> actions = {"args"};
  actions.insert(actions.end(), args.begin(), args.end());
  Result<Output> output = run_to_completion(child(actions));
  ASSERT_TRUE(output) << output.error().message;
  std::string expected;
  // Hex keeps an argument holding a line feed on one output line, so the lines match the arguments
  // one to one.
  for (const std::string& arg : args) expected += hex(arg) + "\n";
  EXPECT_EQ(output->stdout_text, expected + "--\n" + expected);
}

// A NUL would end the line early, and a quote in the program name cannot be escaped, whereas one
// in an argument can. The explicit lengths 10 and 3 carry the NUL into the strings; a plain
// literal would stop there.
TEST(CommandLine, RefusesWhatWouldEndOrSplitTheLine) {
  const struct {
    std::string program;
    std::vector<std::string> args;
    DWORD error;
  } cases[] = {
      {"C:\\a\"b.exe", {}, ERROR_INVALID_NAME},
      {std::string("C:\\a\0b.exe", 10), {}, ERROR_INVALID_NAME},
      {"C:\\x.exe", {"ok", std::string("a\0b", 3)}, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    const Result<std::wstring> line = win32::command_line(c.program, c.args);
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().message, os_error_text(static_cast<int>(c.error)));
  }
}

// Each entry ends with a NUL and the block with one more, so even an empty block holds two. The s
// suffix keeps these embedded NULs. An addition brings its own spelling: PATH replaces Path, and B
// with an empty value stays as "B=" rather than being removed. Drive entries such as "=C:" start
// with the equals sign and sort before letters.
TEST(EnvironmentBlock, SortedWithoutRegardToCaseAndAdditionsReplaceAnySpelling) {
  const std::vector<std::wstring> inherited = {L"Path=C:\\old", L"b=2", L"=C:=C:\\dir", L"a=1"};
  const struct {
    const char* what;
    bool clear;
    std::map<std::string, std::string> additions;
    std::wstring block;
  } cases[] = {
      {"inherited", false, {}, L"=C:=C:\\dir\0a=1\0b=2\0Path=C:\\old\0\0"s},
      {"replaced in another case",
       false,
       {{"PATH", "C:\\new"}, {"B", ""}, {"c", "3"}},
       L"=C:=C:\\dir\0a=1\0B=\0c=3\0PATH=C:\\new\0\0"s},
      {"cleared", true, {{"only", "x"}}, L"only=x\0\0"s},
      {"cleared and empty", true, {}, L"\0\0"s},
  };
  for (const auto& c : cases) {
    const Result<std::wstring> block = win32::environment_block(inherited, c.clear, c.additions);
    ASSERT_TRUE(block) << c.what;
    EXPECT_EQ(*block, c.block) << c.what;
  }
  // A NUL inside a value would split the entry: A with this value would read as A=1 followed by a
  // separate PATH=x.
  for (const auto& bad : std::vector<std::map<std::string, std::string>>{
           {{"A", std::string("1\0PATH=x", 8)}}, {{std::string("A\0B", 3), "1"}}}) {
    const Result<std::wstring> block = win32::environment_block(inherited, false, bad);
    ASSERT_FALSE(block);
    EXPECT_EQ(block.error().message, os_error_text(ERROR_INVALID_PARAMETER));
  }
}

TEST(RunToCompletion, AppliesEnvironmentAndWorkingDirectory) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"PROCESS_TEST_INHERITED", L"kept"));
  Command inherited = child({"env", "PROCESS_TEST_INHERITED", "env", "ADDED"});
  inherited.env = {{"ADDED", "1"}};
  Command overridden = inherited;
  // The lower-case key must replace the inherited upper-case variable, which the child still asks
  // for by its upper-case name.
  overridden.env["process_test_inherited"] = "replaced";
  Command cleared = inherited;
  cleared.clear_env = true;
  const fs::path directory = fs::temp_directory_path() / u8"runner cwd \u00E9";
  fs::create_directories(directory);
  Command moved = child({"cwd"});
  moved.cwd = from_wide(directory.wstring());
  const std::pair<Command, std::string> cases[] = {
      {inherited, "kept\n1\n"},
      {overridden, "replaced\n1\n"},
      {cleared, "<unset>\n1\n"},
      {moved, from_wide(directory.wstring()) + "\n"},
  };
  for (const auto& [command, expected] : cases) {
    Result<Output> output = run_to_completion(command);
    ASSERT_TRUE(output) << output.error().message;
    EXPECT_EQ(output->stdout_text, expected);
  }
  // The child has ended by now; a directory that is still some process's working directory cannot
  // be removed.
  fs::remove(directory);
}

TEST(Start, FindsProgramsOnThePathAndReportsWhatCannotStart) {
  Command by_name = Command::of("process_child");
  by_name.args = {"out", hex("found")};
  const std::wstring path = fs::path(PROCESS_CHILD_PATH).parent_path().make_preferred().wstring();
  std::wstring previous(32767, L'\0');
  previous.resize(GetEnvironmentVariableW(L"PATH", previous.data(), 32767));
  // The search has to pass over a folder that does not exist and strip the quotes around the next
  // one.
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (L"C:\\nowhere;\"" + path + L"\"").c_str()));
  Result<Output> found = run_to_completion(by_name);
  // Restored before the assertion, which would leave the test early and let later tests run with
  // the changed PATH.
  SetEnvironmentVariableW(L"PATH", previous.c_str());
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found->stdout_text, "found");

  Command missing_directory = child({});
  missing_directory.cwd = "C:\\nonexistent\\directory";
  const std::pair<Command, DWORD> failures[] = {
      {Command::of("no-such-program-anywhere"), ERROR_FILE_NOT_FOUND},
      {Command::of(missing_program()), ERROR_PATH_NOT_FOUND},
      {missing_directory, ERROR_DIRECTORY},
  };
  for (const auto& [command, error] : failures) {
    // Comparing handle counts around the failed start shows whether pipe ends or other handles
    // made before the failure were closed again.
    DWORD handles_before = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles_before);
    Result<Started> started = start(command);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, os_error_text(static_cast<int>(error)));
    DWORD handles_after = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles_after);
    EXPECT_EQ(handles_after, handles_before) << "nothing stays open";
  }
}

// Exit codes are unsigned 32-bit values kept in an int with the same bits: 0xC0000005 is
// 3221225477, and less 4294967296 gives -1073741819. The lowest int is written as a subtraction
// because 2147483648 does not fit an int.
TEST(Start, ExitCodesAboveTheSignedRangeComeOutNegative) {
  const std::pair<const char*, int> cases[] = {
      {"0x7FFFFFFF", 2147483647},
      {"0x80000000", -2147483647 - 1},
      {"0xC0000005", -1073741819},
      {"0xFFFFFFFF", -1},
  };
  for (const auto& [code, expected] : cases) {
    Result<Started> started = start(child({"exit", code}));
    ASSERT_TRUE(started);
    EXPECT_EQ(drain(started->events), Events{exited(expected)}) << code;
    Result<Output> output = run_to_completion(child({"exit", code}));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->code, expected) << code;
  }
}

// Children started on two threads at once: a child that got the pipe ends of another would
// keep that one's output open after it exits, and its stream would not end.
TEST(Start, ChildrenStartedAtOnceInheritNoPipeOfEachOther) {
  // The explicit async policy matters: a deferred task would never report ready to the polling
  // loop below. Failures are returned as false because ASSERT macros need a function returning
  // void.
  auto quick_children = std::async(std::launch::async, [] {
    for (int round = 0; round < 20; ++round) {
      Result<Started> quick = start(child({"out", hex("x\n")}));
      if (!quick || drain(quick->events) != Events{Stdout{"x\n"}, exited(0)}) return false;
    }
    return true;
  });
  std::vector<Started> sleepers;
  while (quick_children.wait_for(0ms) != std::future_status::ready && sleepers.size() < 40) {
    Result<Started> sleeper = start(child({"sleep-ms", "60000"}));
    ASSERT_TRUE(sleeper);
    sleepers.push_back(std::move(*sleeper));
  }
  // A stream kept open by a sleeper would end only once the sleepers are killed.
  const bool ended_in_time = quick_children.wait_for(60s) == std::future_status::ready;
  // Has to come before get(), which would otherwise block for as long as a sleeper held a quick
  // child's pipe open.
  kill_all();
  EXPECT_TRUE(ended_in_time);
  EXPECT_TRUE(quick_children.get());
  for (Started& sleeper : sleepers) EXPECT_EQ(drain(sleeper.events), Events{killed()});
}

// A child of the probe, watched from here by its process id.
class Grandchild {
 public:
  // The open handle keeps the process id from being reused and can still be waited on after the
  // process has ended.
  explicit Grandchild(DWORD pid)
      : handle_(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid)) {}
  // Ends a child that was released and would otherwise sleep on after the test. For one that has
  // already ended, the call merely fails.
  ~Grandchild() {
    if (handle_ != nullptr) {
      TerminateProcess(handle_, 9);
      CloseHandle(handle_);
    }
  }
  bool opened() const { return handle_ != nullptr; }
  // A failed wait also gives false, just like a timeout, so check opened() first.
  bool ends_within(DWORD milliseconds) const {
    return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_;
};

// The probe prints the id of its sleeping child, which is then watched while the probe is killed,
// exits normally or releases it.
TEST(Job, ChildrenEndWithTheShellUnlessReleased) {
  const struct {
    const char* mode;
    bool killed_from_outside;
    bool child_survives;
  } cases[] = {
      {"hold", true, false},
      {"exit", false, false},
      {"release", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    test_host::ChildProcess probe(RUNNER_PROBE_PATH,
                                  {.args = {c.mode, PROCESS_CHILD_PATH}, .cwd = {}, .env = {}});
    const std::optional<std::string> pid = probe.next_line();
    ASSERT_TRUE(pid) << probe.rest_of_stderr();
    Grandchild grandchild(static_cast<DWORD>(std::stoul(*pid)));
    ASSERT_TRUE(grandchild.opened());
    if (c.killed_from_outside) probe.kill();
    // The child's fate is decided by the probe's end, so the time limits below start only after
    // it.
    ASSERT_TRUE(probe.wait());
    if (c.child_survives) {
      // Still running a full second after the probe's end counts as surviving.
      EXPECT_FALSE(grandchild.ends_within(1000));
    } else {
      // The limit of 20 seconds stays well below the child's own sleep of 60, so an end seen here
      // is not the child finishing by itself.
      EXPECT_TRUE(grandchild.ends_within(20000));
    }
  }
}

}  // namespace
}  // namespace tarvuno::process
