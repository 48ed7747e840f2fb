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
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (HWND window = FindWindowW(L"com.tarvuno-sic", L"com.tarvuno-siw")) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return nullptr;
}

TEST(Shell, SecondLaunchHandsOverAndEndsWithZero) {
  const fs::path work = fs::temp_directory_path() / fs::path(u8"shell test \u00FC");
  fs::create_directories(work);
  const std::string cwd = win32::from_wide(work.wstring());

  ChildProcess first(kShell, {});
  ASSERT_NE(wait_for_hidden_window(), nullptr) << first.rest_of_stderr();

  ChildProcess second(kShell, {.args = {"--open", "a|b", "\u00FC\u2713"}, .cwd = cwd, .env = {}});
  EXPECT_EQ(second.wait(), 0u);
  EXPECT_EQ(second.rest_of_stdout(), "");
  std::string line = single_instance::format_handoff_line(
      "Tarvuno", {kShell, "--open", "a", "b", "\u00FC\u2713"}, cwd);
  line.pop_back();
  EXPECT_EQ(first.next_line(), line);
  EXPECT_FALSE(first.has_exited());
  first.kill();
  fs::remove_all(work);
}

// The executable is a GUI program without a console, and its manifest asks for common
// controls 6, in which task dialogs exist.
TEST(Shell, GuiSubsystemAndCommonControlsManifest) {
  HMODULE image = LoadLibraryExW(win32::to_wide(kShell).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(resource, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(image, resource)));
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
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(headers.data());
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(headers.data() + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace tarvuno
