#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/win32/wide.hpp"
#include "desktop/open.hpp"
#include "desktop/win32/command_line_argument.hpp"

namespace tarvuno::desktop {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(CommandLineArgument, QuotesEveryArgumentSoItReadsBackWhole) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"plain", L"\"plain\""},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\dir\\", L"\"C:\\dir\\\\\""},
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
      {L"x\\y", L"\"x\\y\""},
  };
  for (const auto& [argument, quoted] : cases) {
    EXPECT_EQ(win32::command_line_argument(argument), quoted);
    int count = 0;
    wchar_t** parsed = CommandLineToArgvW((L"program " + quoted).c_str(), &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::wstring(parsed[1]), argument);
    LocalFree(parsed);
  }
}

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
    for (int wait = 0; wait < 200 && recorded.empty(); ++wait) {
      std::this_thread::sleep_for(50ms);
      std::ifstream in(record, std::ios::binary);
      recorded.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(recorded, target + "\n");
  }
  fs::remove_all(folder);
}

TEST(ShellOpen, AProgramThatCannotBeFoundFailsWithTheSystemsText) {
  SetEnvironmentVariableW(L"PATH", L"C:\\nowhere");
  const auto opened = open("https://example.org/x", OpenWith::Safari);
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().message.find("(os error "), std::string::npos) << opened.error().message;
}

}  // namespace
}  // namespace tarvuno::desktop
