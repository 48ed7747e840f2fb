#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/win32/wide.hpp"
#include "single_instance/handoff.hpp"
#include "single_instance/handoff_line.hpp"
#include "single_instance/names.hpp"
#include "support/win32/child_process.hpp"

namespace tarvuno::single_instance {
namespace {

namespace fs = std::filesystem;
using test_host::ChildProcess;

const std::string kProbe = GUARD_PROBE_PATH;

// Each test names the guard's objects after itself, so that neither tests nor a shell meet.
class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    identifier_ = std::string("com.tarvuno.test.") +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "." +
                  std::to_string(GetCurrentProcessId());
    names_ = names_for(identifier_);
    // A folder of this test and process: one that another test or process removes (and whose
    // removal may still be pending) is never a child's working directory here.
    work_ =
        fs::temp_directory_path() / fs::path(u8"guard test \u00FC\u2713 " +
                                             std::u8string(identifier_.begin(), identifier_.end()));
    fs::create_directories(work_);
  }
  void TearDown() override { fs::remove_all(work_); }

  std::unique_ptr<ChildProcess> launch(ChildProcess::Options options = {}) const {
    options.env["PROBE_IDENTIFIER"] = identifier_;
    return std::make_unique<ChildProcess>(kProbe, options);
  }

  std::unique_ptr<ChildProcess> launch_first(ChildProcess::Options options = {}) const {
    auto first = launch(std::move(options));
    EXPECT_EQ(first->next_line(), "first");
    return first;
  }

  // A second launch from `cwd` with `args`, which must hand over and exit 0 without output.
  void hand_over(const std::vector<std::string>& args, const std::string& cwd) const {
    auto second = launch({.args = args, .cwd = cwd, .env = {}});
    EXPECT_EQ(second->wait(), 0u);
    EXPECT_EQ(second->rest_of_stdout(), "");
  }

  // The line the first instance prints for a launch of the probe with `args` from `cwd`.
  static std::string line_for(std::vector<std::string> args, const std::string& cwd) {
    args.insert(args.begin(), kProbe);
    std::string line = format_handoff_line("Tarvuno", args, cwd);
    line.pop_back();
    return line;
  }

  HWND hidden_window() const {
    return FindWindowW(win32::to_wide(names_.window_class).c_str(),
                       win32::to_wide(names_.endpoint).c_str());
  }

  std::string work() const { return win32::from_wide(work_.wstring()); }

  std::string identifier_;
  Names names_;
  fs::path work_;
};

LRESULT send_copy_data(HWND window, ULONG_PTR tag, const std::string& data, DWORD size) {
  COPYDATASTRUCT message{tag, size, const_cast<char*>(data.data())};
  return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message));
}

TEST_F(GuardTest, SecondLaunchHandsOverItsArgumentsAndDirectory) {
  auto first = launch_first();

  hand_over({}, work());
  EXPECT_EQ(first->next_line(), line_for({}, work()));

  // "|" splits an argument in two; quotes, backslashes, blanks and other scripts arrive as given.
  hand_over({"a|b", "c d", "quote\" back\\slash\\", "", "\u00FC\u2713"}, work());
  EXPECT_EQ(first->next_line(),
            line_for({"a", "b", "c d", "quote\" back\\slash\\", "", "\u00FC\u2713"}, work()));
}

TEST_F(GuardTest, ThirtyConcurrentLaunchesAreHandledOneAtATimeAndAnsweredAfterHandling) {
  constexpr int kLaunches = 30;
  auto first = launch_first({.args = {}, .cwd = {}, .env = {{"PROBE_HANDOFF_DELAY_MS", "40"}}});

  std::vector<std::unique_ptr<ChildProcess>> senders;
  for (int i = 0; i < kLaunches; ++i) {
    senders.push_back(launch({.args = {std::to_string(i)}, .cwd = work(), .env = {}}));
  }
  // The first instance reports each hand-off with when its handling started and ended.
  struct Handling {
    int sender;
    std::uint64_t start, end;
  };
  std::vector<Handling> handled;
  std::vector<bool> seen(kLaunches, false);
  for (int i = 0; i < kLaunches; ++i) {
    const auto line = first->next_line();
    ASSERT_TRUE(line) << "after " << i << " hand-offs";
    int sender = -1;
    for (int candidate = 0; candidate < kLaunches; ++candidate) {
      if (*line == line_for({std::to_string(candidate)}, work())) sender = candidate;
    }
    ASSERT_GE(sender, 0) << *line;
    EXPECT_FALSE(seen[sender]) << "twice: " << sender;
    seen[sender] = true;
    const auto times = first->next_line();
    ASSERT_TRUE(times);
    unsigned long long start = 0, end = 0;
    ASSERT_EQ(std::sscanf(times->c_str(), "handled %llu %llu", &start, &end), 2) << *times;
    handled.push_back({sender, start, end});
  }
  for (std::size_t i = 1; i < handled.size(); ++i) {
    EXPECT_LE(handled[i - 1].end, handled[i].start) << "hand-offs " << i - 1 << " and " << i;
  }
  // Each sender ends only after its hand-off was handled: SendMessageW waits for the answer.
  for (const Handling& handling : handled) {
    ChildProcess& sender = *senders[handling.sender];
    EXPECT_EQ(sender.wait(), 0u);
    EXPECT_GE(sender.exit_time(), handling.end) << "sender " << handling.sender;
    EXPECT_EQ(sender.rest_of_stdout(), "");
  }
}

TEST_F(GuardTest, CopyDataIsAnsweredAndReadWithinItsLength) {
  auto first = launch_first();
  HWND window = hidden_window();
  ASSERT_NE(window, nullptr);

  // Another tag: answered with 1 and ignored.
  EXPECT_EQ(send_copy_data(window, kHandoffTag + 1, "C:\\x|ignored", 12), 1);
  // No NUL inside the given length: the data ends where the length does.
  const std::string unterminated = "C:\\cut|exe|arg-and-more";
  EXPECT_EQ(send_copy_data(window, kHandoffTag, unterminated, 14), 1);
  EXPECT_EQ(first->next_line(), "Tarvuno, [\"exe\", \"arg\"], C:\\cut");
  // Over the size limit: refused with 0, and the guard goes on.
  const std::string huge(kMaxDataSize + 1, 'x');
  EXPECT_EQ(send_copy_data(window, kHandoffTag, huge, static_cast<DWORD>(huge.size())), 0);

  hand_over({"after"}, work());
  EXPECT_EQ(first->next_line(), line_for({"after"}, work()));
  first->close_stdin();
  EXPECT_EQ(first->next_line(), "released");
  EXPECT_NE(first->rest_of_stderr().find("refused a hand-off of 1048577 bytes"), std::string::npos);
}

// A window whose record is gone (as while it is destroyed) takes no hand-off, and says so: the
// launch fails rather than end as if it had handed over.
TEST_F(GuardTest, AWindowWithoutItsRecordRefusesHandOffs) {
  auto first = launch_first();
  HWND window = hidden_window();
  ASSERT_NE(window, nullptr);
  SendMessageW(window, WM_DESTROY, 0, 0);

  EXPECT_EQ(send_copy_data(window, kHandoffTag, "C:\\x|exe", 9), 0);
  EXPECT_EQ(send_copy_data(window, kHandoffTag + 1, "C:\\x|other", 11), 1);
  auto second = launch({.args = {"lost"}, .cwd = work(), .env = {}});
  EXPECT_EQ(second->wait(), 1u);
  EXPECT_NE(second->rest_of_stderr().find("did not take the hand-off (it answered 0)"),
            std::string::npos);
  first->close_stdin();
  EXPECT_EQ(first->next_line(), "released");
}

TEST_F(GuardTest, ReleaseFreesMutexAndWindow) {
  auto first = launch_first();
  first->close_stdin();
  EXPECT_EQ(first->next_line(), "released");
  EXPECT_EQ(hidden_window(), nullptr);
  EXPECT_EQ(first->wait(), 0u);

  auto next = launch_first();
  hand_over({"to the next one"}, work());
  EXPECT_EQ(next->next_line(), line_for({"to the next one"}, work()));
}

TEST_F(GuardTest, KilledFirstInstanceLeavesNothingBehind) {
  auto killed = launch_first();
  killed->kill();
  ASSERT_TRUE(killed->wait());

  auto next = launch_first();
  hand_over({"to the new one"}, work());
  EXPECT_EQ(next->next_line(), line_for({"to the new one"}, work()));
}

TEST_F(GuardTest, MutexWithoutWindowRunsAsOrdinaryShellWithoutOne) {
  HANDLE held = CreateMutexW(nullptr, TRUE, win32::to_wide(names_.lock).c_str());
  ASSERT_NE(held, nullptr);

  auto ordinary = launch();
  EXPECT_EQ(ordinary->next_line(), "ordinary");
  EXPECT_EQ(hidden_window(), nullptr);
  ordinary->close_stdin();
  EXPECT_EQ(ordinary->next_line(), "released");
  EXPECT_EQ(ordinary->wait(), 0u);

  ReleaseMutex(held);
  CloseHandle(held);
  auto first = launch_first();
}

// What a running shell holds, made by the test itself: the mutex, and a window of the guard's
// class and title on the test's thread, whose messages `procedure` answers.
class StandInShell {
 public:
  StandInShell(const Names& names, WNDPROC procedure)
      : mutex_(CreateMutexW(nullptr, TRUE, win32::to_wide(names.lock).c_str())),
        class_name_(win32::to_wide(names.window_class)) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = class_name_.c_str();
    EXPECT_NE(RegisterClassExW(&window_class), 0);
    window_ = CreateWindowExW(0, class_name_.c_str(), win32::to_wide(names.endpoint).c_str(), 0, 0,
                              0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(window_, nullptr);
  }
  ~StandInShell() {
    DestroyWindow(window_);
    UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
    CloseHandle(mutex_);
  }
  StandInShell(const StandInShell&) = delete;
  StandInShell& operator=(const StandInShell&) = delete;

 private:
  HANDLE mutex_;
  std::wstring class_name_;
  HWND window_ = nullptr;
};

TEST_F(GuardTest, ALaunchWhoseHandOffTheWindowDoesNotTakeFailsWithTheReason) {
  // A window of the right class and title that answers every message with 0.
  const StandInShell running(
      names_, [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        return message == WM_COPYDATA ? 0 : DefWindowProcW(window, message, wparam, lparam);
      });

  // This thread has to answer the launch's message while the launch runs.
  auto second = launch();
  MSG message;
  while (!second->has_exited()) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(second->wait(), 1u);
  EXPECT_EQ(second->rest_of_stdout(), "");
  EXPECT_NE(second->rest_of_stderr().find("did not take the hand-off (it answered 0)"),
            std::string::npos);
}

// A window of the right class and title on a thread that takes no messages: the running shell
// frozen. The launch gives up after the hand-off timeout.
TEST_F(GuardTest, LaunchThatTheRunningShellDoesNotAnswerInTimeGivesUp) {
  const StandInShell frozen(names_, DefWindowProcW);

  const auto started = std::chrono::steady_clock::now();
  auto second = launch({.args = {"while frozen"}, .cwd = work(), .env = {}});
  EXPECT_EQ(second->wait(), 3u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kHandoffTimeout + std::chrono::seconds(5));
  EXPECT_EQ(second->next_line(), "not answering");
}

}  // namespace
}  // namespace tarvuno::single_instance
