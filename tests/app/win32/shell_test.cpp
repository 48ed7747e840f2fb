// The Windows shell itself, started as real Windows processes.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/win32/wide.hpp"
#include "single_instance/handoff_line.hpp"
#include "support/win32/child_process.hpp"

namespace tarvuno {
namespace {

namespace fs = std::filesystem;
using test_host::ChildProcess;

const std::string kShell = TARVUNO_SHELL_PATH;

// The first shell's hidden window, once it has one.
HWND wait_for_hidden_window() {
  // Looks every 20 ms, up to 500 times, so it gives up with null after about 10 s. Both the window
  // class and the title must match.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (HWND window = FindWindowW(L"com.tarvuno-sic", L"com.tarvuno-siw")) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

TEST(Shell, SecondLaunchHandsOverAndEndsWithZero) {
  // The space and the `ü` in the folder name make the working directory exercise quoting and
  // non-ASCII text on its way through the hand-off.
  const fs::path work = fs::temp_directory_path() / fs::path(u8"shell test \u00FC");
  fs::create_directories(work);
  const std::string cwd = win32::from_wide(work.wstring());

  ChildProcess first(kShell, {});
  // The second launch must not start earlier: without the first shell's window there would be
  // nobody to hand over to.
  ASSERT_NE(wait_for_hidden_window(), nullptr) << first.rest_of_stderr();

  ChildProcess second(kShell, {.args = {"--open", "a|b", "\u00FC\u2713"}, .cwd = cwd, .env = {}});
  EXPECT_EQ(second.wait(), 0u);
  EXPECT_EQ(second.rest_of_stdout(), "");
  // The one argument `a|b` is expected to arrive as two, `a` and `b`, while the non-ASCII argument
  // arrives whole.
  std::string line = single_instance::format_handoff_line(
      "Tarvuno", {kShell, "--open", "a", "b", "\u00FC\u2713"}, cwd);
  line.pop_back();
  EXPECT_EQ(first.next_line(), line);
  EXPECT_FALSE(first.has_exited());
  // Taking the hand-off does not end the first shell, so the test has to end it before removing
  // the folder.
  first.kill();
  fs::remove_all(work);
}

// The running shell frozen: a window of its class and title on a thread that takes no messages.
// The launch says so in a task dialog and, once that is closed, ends with a non-zero code.
TEST(Shell, LaunchThatTheRunningShellDoesNotAnswerSaysSoAndEndsNonZero) {
  // Owning the mutex of this name makes the new launch take itself for a second one, though no
  // real shell is running.
  HANDLE held = CreateMutexW(nullptr, TRUE, L"com.tarvuno-sim");
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"com.tarvuno-sic";
  ASSERT_NE(RegisterClassExW(&window_class), 0);
  HWND frozen = CreateWindowExW(0, L"com.tarvuno-sic", L"com.tarvuno-siw", 0, 0, 0, 0, 0, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(frozen, nullptr);

  ChildProcess second(kShell, {.args = {"while frozen"}, .cwd = {}, .env = {}});
  HWND dialog = nullptr;
  // Polls for up to 1000 × 20 ms = 20 s, since the dialog comes only after the launch has waited 5
  // seconds for an answer.
  for (int attempt = 0; attempt < 1000 && dialog == nullptr; ++attempt) {
    dialog = FindWindowW(nullptr, L"Tarvuno");
    if (dialog == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(dialog, nullptr) << second.rest_of_stderr();
  EXPECT_FALSE(second.has_exited());
  // The same command that a click on OK sends. It is posted, not sent, so the test does not wait
  // on the other process's window.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  EXPECT_EQ(second.wait(), 1u);
  EXPECT_EQ(second.rest_of_stdout(), "");
  EXPECT_NE(second.rest_of_stderr().find("did not take this launch's hand-off within 5 seconds"),
            std::string::npos);

  // The window goes before its class, because a class with an open window cannot be unregistered.
  // Closing the handle then lets go of the mutex name, so a later launch is not taken for a second
  // one.
  DestroyWindow(frozen);
  UnregisterClassW(L"com.tarvuno-sic", GetModuleHandleW(nullptr));
  CloseHandle(held);
}

// The executable is a GUI program without a console, and its manifest asks for common
// controls 6, in which task dialogs exist.
TEST(Shell, GuiSubsystemAndCommonControlsManifest) {
  // Maps the executable as data for reading its resources; none of its code runs.
  HMODULE image = LoadLibraryExW(win32::to_wide(kShell).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  // Type 24 is RT_MANIFEST, and id 1 is the manifest that Windows applies when it creates a
  // process from the executable.
  HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(resource, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, resource)));
  // Resource data has no terminating zero, so the length comes from SizeofResource. The copy must
  // be made before FreeLibrary unmaps the bytes.
  const std::string manifest(bytes, SizeofResource(image, resource));
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << manifest;
  FreeLibrary(image);

  HANDLE file = CreateFileW(win32::to_wide(kShell).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::string headers(4096, '\0');
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(file, headers.data(), static_cast<DWORD>(headers.size()), &got, nullptr));
  CloseHandle(file);
  // A PE file begins with the DOS header, whose e_lfanew is the offset of the NT headers. Both are
  // expected within the first 4096 bytes, which were read above.
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(headers.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(headers.data() + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace tarvuno
