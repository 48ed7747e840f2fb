/*
 * Checks which directory is chosen for the single-instance files. A runtime directory is used if
 * it is private; otherwise a directory named after the identifier and the user id is created or
 * reused under a given base, and an unsuitable one is refused with a reason. Each test works in
 * its own temporary base, which takes the place of the system's shared one, and removes it
 * afterwards.
 */
#include "single_instance/posix/private_directory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace tarvuno::single_instance::posix {
namespace {

namespace fs = std::filesystem;

class PrivateDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "private-dir-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    // Has to match the name private_directory() builds: base, identifier, a dash and the real user
    // id.
    fallback_ = base_ + "/com.tarvuno-" + std::to_string(::getuid());
  }
  void TearDown() override { fs::remove_all(base_); }

  std::string make_dir(const std::string& name, mode_t mode) const {
    const std::string path = base_ + "/" + name;
    EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
    // mkdir's mode is reduced by the umask, so the exact mode is set in a second step.
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  std::string base_;
  std::string fallback_;
};

mode_t mode_of(const std::string& path) {
  // lstat reports on a symbolic link itself, so a link to a private directory could not pass for
  // one.
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  // Keeps the set-id and sticky bits along with the permissions, so a comparison with 0700 also
  // proves that those are off.
  return info.st_mode & 07777;
}

TEST_F(PrivateDirectoryTest, UsesAPrivateRuntimeDirectory) {
  const std::string runtime = make_dir("runtime", 0700);
  EXPECT_EQ(private_directory(runtime, base_, "com.tarvuno"), runtime);
  EXPECT_FALSE(fs::exists(fallback_));
}

TEST_F(PrivateDirectoryTest, FallsBackToAFreshPrivateDirectory) {
  const std::string loose_runtime = make_dir("loose", 0755);
  // Unset, empty, open to others and missing: each makes the runtime directory unusable without
  // being an error.
  for (const auto& runtime : {std::optional<std::string>(), std::optional<std::string>(""),
                              std::optional<std::string>(loose_runtime),
                              std::optional<std::string>(base_ + "/missing")}) {
    // Removed in every round, so that each one has to create the directory and set its mode anew.
    fs::remove_all(fallback_);
    EXPECT_EQ(private_directory(runtime, base_, "com.tarvuno"), fallback_)
        << runtime.value_or("(unset)");
    EXPECT_EQ(mode_of(fallback_), 0700u);
  }
  // The directory left by the last round is still there, so this call meets an existing one.
  EXPECT_EQ(private_directory(std::nullopt, base_, "com.tarvuno"), fallback_)
      << "an existing private fallback is reused";
}

// A runtime directory with mode 0755 is merely passed over, but a fallback with that mode is an
// error, since there is nowhere further to go.
TEST_F(PrivateDirectoryTest, RefusesAnUnsafeFallback) {
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> prepare;
    std::string reason;
  };
  // The link's target is itself private and owned by the user, so the link alone can be the reason
  // for refusal.
  const std::string target = make_dir("target", 0700);
  std::vector<Case> cases = {
      {"symlink to a private directory",
       [&](const std::string& path) { fs::create_directory_symlink(target, path); },
       "it is a symbolic link"},
      {"mode 0755",
       [](const std::string& path) {
         ::mkdir(path.c_str(), 0700);
         ::chmod(path.c_str(), 0755);
       },
       "its mode is not 0700"},
      {"plain file", [](const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); },
       "it is not a directory"},
  };
  // Giving a directory to another user takes root, so other users run the list without this case.
  if (::geteuid() == 0) {
    cases.push_back({"owned by another user",
                     [](const std::string& path) {
                       ::mkdir(path.c_str(), 0700);
                       ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                     },
                     "it belongs to uid 65534"});
  }
  for (const auto& c : cases) {
    // For a symbolic link this removes the link and leaves its target alone.
    fs::remove_all(fallback_);
    c.prepare(fallback_);
    const auto directory = private_directory(std::nullopt, base_, "com.tarvuno");
    ASSERT_FALSE(directory) << c.name;
    EXPECT_EQ(directory.error().message,
              "refusing " + fallback_ + " as the single-instance directory: " + c.reason)
        << c.name;
  }
}

}  // namespace
}  // namespace tarvuno::single_instance::posix
