#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/win32/wide.hpp"
#include "desktop/open.hpp"

namespace tarvuno::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A real program named like a browser, found on the path by the system's shell, receives the
// target as its one argument, whatever quotes and blanks the target holds.
TEST(ShellOpen, AProgramGetsTheTargetAsItsOneArgument) {
  const fs::path folder = fs::temp_directory_path() / "tarvuno-open-test";
  fs::create_directories(folder);
  fs::copy_file(ARGUMENT_RECORDER_PATH, folder / "firefox.exe",
                fs::copy_options::overwrite_existing);
  const fs::path record = folder / "arguments.txt";
  SetEnvironmentVariableW(L"ARGUMENTS_FILE", record.wstring().c_str());
  wchar_t path[32768];
  GetEnvironmentVariableW(L"PATH", path, 32768);
  SetEnvironmentVariableW(L"PATH", (folder.wstring() + L";" + path).c_str());

  for (const std::string target :
       {"https://example.org/a b", "https://x.org/\" --new-window \"evil", "C:\\dir with\\"}) {
    fs::remove(record);
    ASSERT_TRUE(open(target, OpenWith::Firefox)) << target;
    std::string recorded;
    // Read until the recorder's line is whole.
    for (int wait = 0; wait < 200 && !recorded.ends_with('\n'); ++wait) {
      std::this_thread::sleep_for(50ms);
      std::ifstream in(record, std::ios::binary);
      recorded.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(recorded, target + "\n");
  }
  // The last recorder may not have ended yet, and its file cannot go while it runs.
  std::error_code busy;
  for (int wait = 0; wait < 200 && (fs::remove_all(folder, busy), busy); ++wait)
    std::this_thread::sleep_for(50ms);
}

TEST(ShellOpen, AProgramThatCannotBeFoundFailsWithTheSystemsText) {
  SetEnvironmentVariableW(L"PATH", L"C:\\nowhere");
  const auto opened = open("https://example.org/x", OpenWith::Safari);
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().message.find("(os error "), std::string::npos) << opened.error().message;
}

}  // namespace
}  // namespace tarvuno::desktop
