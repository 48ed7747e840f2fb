#include <windows.h>

#include <gtest/gtest.h>

#include "core/win32/unique_handle.hpp"
#include "support/minisign_tool.hpp"
#include "updater/installer_launcher.hpp"

namespace tarvuno::updater {
namespace {

namespace fs = std::filesystem;
using win32::UniqueHandle;

UniqueHandle open_file(const fs::path& path, DWORD access, DWORD sharing) {
  return UniqueHandle(CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

// What a reader gets that shares everything but writing: the hold has the file open to delete
// it (that is how it moved it), so only readers that share deletion open it meanwhile.
std::string read_shared(const fs::path& path) {
  const UniqueHandle file = open_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
  if (!file) return "(cannot be read)";
  char buffer[256];
  DWORD got = 0;
  ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr);
  return std::string(buffer, got);
}

// The moved file is held: while the hold lives nobody writes, replaces or deletes it, and
// readers may read it.
TEST(Win32Launcher, MovesAFileAndHoldsItUntilTheHoldGoes) {
  testing::TempDir temp;
  const fs::path from = temp.path() / ".tmp.msi";
  const fs::path to = temp.path() / "Tarvuno.msi";
  const fs::path other = temp.path() / "other.msi";
  testing::write_file(from, "the package");
  testing::write_file(to, "an earlier package");
  testing::write_file(other, "a stranger");

  auto hold = make_platform_launcher()->move_and_hold(from, to);
  ASSERT_TRUE(hold) << hold.error().message;
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(read_shared(to), "the package");
  EXPECT_FALSE(
      open_file(to, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
  EXPECT_FALSE(DeleteFileW(to.c_str()));
  EXPECT_FALSE(MoveFileExW(other.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(MoveFileExW(to.c_str(), (temp.path() / "away.msi").c_str(), 0));
  EXPECT_EQ(read_shared(to), "the package");

  hold->reset();
  EXPECT_TRUE(DeleteFileW(to.c_str()));
}

// A file that cannot be held (here: someone has it open for writing) does not move at all,
// rather than moving and then going unheld.
TEST(Win32Launcher, AFileThatCannotBeHeldStaysWhereItIs) {
  testing::TempDir temp;
  const fs::path from = temp.path() / ".tmp.msi";
  const fs::path to = temp.path() / "Tarvuno.msi";
  testing::write_file(from, "the package");
  const UniqueHandle writer =
      open_file(from, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(writer);

  const auto hold = make_platform_launcher()->move_and_hold(from, to);
  ASSERT_FALSE(hold);
  EXPECT_TRUE(fs::exists(from));
  EXPECT_FALSE(fs::exists(to));
}

}  // namespace
}  // namespace tarvuno::updater
