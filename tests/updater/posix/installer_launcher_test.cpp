/*
 * Runs the real launcher and installer of this platform, up to the refusal to start an installer
 * and the immediate end of the process. The tests steer them through the environment variables
 * TMPDIR and SYSTEMROOT, which belong to the whole process, so ScopedVariable puts the earlier
 * values back after each use.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "support/minisign_tool.hpp"
#include "support/zip_builder.hpp"
#include "updater/installer_launcher.hpp"
#include "updater/package_installation.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  // A null value removes the variable, which is not the same as setting it to an empty string. The
  // name is kept as a pointer and must outlive the object, as the literals used here do.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // Copied at once, because the text getenv points to may change with the next setenv.
    if (const char* previous = std::getenv(name)) previous_ = previous;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was not set before is removed again instead of being left empty.
  ~ScopedVariable() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

std::span<const std::uint8_t> bytes(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Every step before the start of the installer runs for real; the start is what this platform
// refuses, and the bare installer file goes again.
TEST(PosixInstallation, RunsEveryStepThenRefusesToStartTheInstaller) {
  const struct {
    std::string what;
    std::string package;
    bool with_elevated_task;
    std::vector<std::string> left;
  } cases[] = {
      {"bare NSIS installer", "MZ installer", false, {}},
      {"bare MSI through the task lookup", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", true, {}},
      {"ZIP",
       testing::make_zip({{.name = "app/", .content = ""}, {.name = "setup.exe", .content = "MZ"}}),
       false,
       {"app", "setup.exe"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir temp;
    // Declared after temp, so the variable is restored before the folder it names is deleted.
    ScopedVariable tmpdir("TMPDIR", temp.path().c_str());
    const auto installer =
        make_platform_installer(UpdaterSettings{.active = true,
                                                .dialog = true,
                                                .endpoints = {},
                                                .pubkey = {},
                                                .product_name = "Tarvuno",
                                                .current_version = {},
                                                .install_mode = WindowsInstallMode::Quiet,
                                                .installer_args = {"/x"}},
                                {"--open"});
    // Returns here only because the start is refused; after a successful start the process would
    // end.
    const auto installed = installer->install(bytes(c.package), c.with_elevated_task);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().is(UpdateErrorKind::Io));
    EXPECT_EQ(installed.error().message,
              "`installing update packages is not supported on this platform yet`");

    // Takes in every entry of the folder, so a file left beside the extraction directory would
    // fail the count as well.
    std::vector<fs::path> directories(fs::directory_iterator(temp.path()), {});
    ASSERT_EQ(directories.size(), 1u);
    EXPECT_TRUE(directories[0].filename().string().starts_with(".tmp"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(directories[0])) {
      left.push_back(entry.path().filename().string());
    }
    // The listing comes in no fixed order, while the table's names are sorted.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
}

// An empty value counts as set and is returned as it is. The byte FF cannot occur in UTF-8, so
// that value reads as if the variable were missing.
TEST(PosixLauncher, SystemRootMustBeSetAndValidUnicode) {
  const auto launcher = make_platform_launcher();
  const struct {
    const char* value;
    std::optional<std::string> read;
  } cases[] = {
      {"C:\\Windows", "C:\\Windows"},
      {"D:\\Syst\xC3\xA8me", "D:\\Syst\xC3\xA8me"},
      {"", ""},
      {"C:\\\xFF", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedVariable root("SYSTEMROOT", c.value);
    EXPECT_EQ(launcher->system_root(), c.read) << (c.value ? c.value : "unset");
  }
}

TEST(PosixLauncher, KnowsItsExecutableAndTemporaryDirectory) {
  const auto launcher = make_platform_launcher();
  EXPECT_EQ(launcher->executable_file_name(),
            fs::read_symlink("/proc/self/exe").filename().string());
  testing::TempDir temp;
  ScopedVariable tmpdir("TMPDIR", temp.path().c_str());
  EXPECT_EQ(launcher->temporary_directory(), temp.path());
}

// A global, because std::atexit takes a plain function pointer and a lambda with captures cannot
// become one.
fs::path exit_handler_marker;

// Ends the process as after an installer's start, with an exit handler in place that would
// leave a file behind if it ran.
void end_process_with_an_exit_handler(const fs::path& marker) {
  exit_handler_marker = marker;
  std::atexit([] { std::ofstream(exit_handler_marker) << "ran"; });
  make_platform_launcher()->end_process();
}

// EXPECT_EXIT runs the call in a child process, whose memory the test cannot see, so the handler's
// trace has to be a file. Exit code 0 alone would also fit a normal exit; the missing file rules
// that out.
TEST(PosixLauncherDeathTest, EndingTheProcessSkipsEverythingOfANormalExit) {
  testing::TempDir temp;
  const fs::path marker = temp.path() / "exit-handler-ran";
  EXPECT_EXIT(end_process_with_an_exit_handler(marker), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace tarvuno::updater
