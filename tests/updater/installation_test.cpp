/*
 * Tests the way from an update package's bytes to the start of its installer, with the operating
 * system replaced by a scripted launcher. A package goes to start_installer, which works in a
 * directory named .tmp-something under the launcher's temporary directory, while the launcher
 * records the programs and task scheduler calls it is asked for. Files are written and moved for
 * real inside a TempDir, so the tests compare both the recorded calls and what is left on disk.
 * The launcher's answers have to be set before the installation runs, because they are used up
 * during the call.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "support/minisign_tool.hpp"
#include "support/zip_builder.hpp"
#include "updater/package_installation.hpp"
#include "updater/skip_uac_task.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using testing::make_zip;

// These eight leading bytes are enough for package_kind to report an MSI, so the tests append any
// text to them instead of building a real one.
const std::string kMsiHeader = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Matches the launcher's default root of C:\Windows; the two have to change together.
const std::string kMsiexec = "C:\\Windows\\System32\\msiexec.exe";

// Thrown where the real launcher would end the process.
struct ProcessEnded {};

// Stands in for the hold on a moved file by counting itself. The counter belongs to the launcher
// that handed the hold out, so that launcher has to outlive it.
class CountedHold final : public FileHold {
 public:
  explicit CountedHold(int& alive) : alive_(alive) { ++alive_; }
  // Runs through a unique_ptr to FileHold; `override` makes the compiler insist that the base
  // destructor is virtual, without which the count would not go down.
  ~CountedHold() override { --alive_; }

 private:
  int& alive_;
};

// Answers as scripted and records what the installation asks of the system. Files are moved
// for real, so that where the MSI ends up can be seen on disk.
class RecordingLauncher final : public InstallerLauncher {
 public:
  explicit RecordingLauncher(fs::path temp) : temp_(std::move(temp)) {}

  // Without a value no task can be named, and the installation goes to msiexec without asking the
  // task scheduler.
  std::optional<std::string> executable = "Tarvuno.exe";
  // Without a value the installation starts plain "msiexec.exe" instead of a full path.
  std::optional<std::string> root = "C:\\Windows";
  std::deque<Result<int>> scheduler_answers;  // once used up, the program cannot be started
  bool move_fails = false;
  // Means success unless a test puts an error here.
  Result<void> open_answer;

  struct Start {
    std::string program;
    std::string parameters;
    // A copy of the count at the moment of the start, which shows that the MSI was already held
    // when msiexec was launched and not only afterwards.
    int holds_alive;
  };
  std::vector<Start> starts;
  std::vector<Args> scheduler_calls;
  int holds_alive = 0;
  // Empty until end_process runs, so "ended with nothing held" (0) differs from "did not end".
  std::optional<int> holds_when_ended;

  Result<fs::path> temporary_directory() override { return temp_; }
  std::optional<std::string> executable_file_name() override { return executable; }
  std::optional<std::string> system_root() override { return root; }
  // The call is recorded before the answer is picked, so a start that fails still appears in
  // scheduler_calls. With the answers {0}, /QUERY gets 0 and a following /RUN finds the queue
  // empty and fails.
  Result<int> run_task_scheduler(const Args& arguments) override {
    scheduler_calls.push_back(arguments);
    if (scheduler_answers.empty()) return fail("No such file or directory (os error 2)");
    Result<int> answer = scheduler_answers.front();
    scheduler_answers.pop_front();
    return answer;
  }
  Result<std::unique_ptr<FileHold>> move_and_hold(const fs::path& from,
                                                  const fs::path& to) override {
    // Fails before any file is touched: the source stays where it was and an earlier file at the
    // target keeps its content.
    if (move_fails) return fail("Access is denied. (os error 5)");
    // Replaces a file already at the target. This overload throws on failure, so an unexpected
    // problem on disk ends the test instead of passing for a scripted error.
    fs::rename(from, to);
    return std::make_unique<CountedHold>(holds_alive);
  }
  Result<void> open(const std::string& program, const std::string& parameters) override {
    starts.push_back({program, parameters, holds_alive});
    return open_answer;
  }
  // Leaving by an exception keeps the noreturn promise and gives control back to the test. The
  // count has to be read before the throw, since unwinding destroys the holds and would bring it
  // down to 0.
  [[noreturn]] void end_process() override {
    holds_when_ended = holds_alive;
    throw ProcessEnded{};
  }

 private:
  fs::path temp_;
};

// Only a view: the string must live as long as the span is used. A temporary passed within a call
// lasts until that full expression ends, which is enough here.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Looks at the top level only. A moved MSI in the same folder, such as Tarvuno.msi, is not counted
// because it is neither a directory nor named .tmp.
std::vector<fs::path> extraction_directories(const fs::path& temp) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(temp)) {
    if (entry.is_directory() && entry.path().filename().string().starts_with(".tmp")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

class Installation : public ::testing::Test {
 protected:
  // Calls within one test share launcher_ and temp_, so the recorded starts add up and each call
  // leaves a further extraction directory.
  Result<StartedInstaller> install(const std::string& package, bool with_elevated_task = false) {
    return start_installer(bytes(package), with_elevated_task, options_, launcher_);
  }

  // The one directory the installation made.
  fs::path directory() {
    // EXPECT and not ASSERT, because ASSERT macros return without a value and do not compile in a
    // function that returns a path. Tests call this after their first installation, before a
    // second directory exists.
    const auto found = extraction_directories(temp_.path());
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? fs::path() : found.front();
  }

  // The expected command line for options_. "a b" holds a blank, so it is wrapped in doubled
  // quotes inside the quoted property: LAUNCHAPPARGS="--open ""a b""". The installer argument
  // -extra comes before the two properties.
  std::string msiexec_parameters(const fs::path& msi) {
    return "/i \"" + msi.string() +
           "\" /passive /promptrestart -extra AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"--open \"\"a "
           "b\"\"\"";
  }

  // Has to be declared before launcher_, whose initializer reads its path; members are built in
  // the order of declaration.
  testing::TempDir temp_;
  RecordingLauncher launcher_{temp_.path()};
  InstallerOptions options_{.mode = WindowsInstallMode::Passive,
                            .installer_args = {"-extra"},
                            .shell_args = {"--open", "a b"}};
};

// Folds the result into an optional, so one table can list accepted and refused inputs. Each
// refusal is checked here for the same error kind and message.
std::optional<PackageKind> kind_of(const std::string& bytes) {
  const auto kind =
      package_kind(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  if (!kind) {
    EXPECT_TRUE(kind.error().is(UpdateErrorKind::InvalidUpdaterFormat));
    EXPECT_EQ(kind.error().message, "invalid updater binary format");
    return std::nullopt;
  }
  return *kind;
}

// The signatures differ in length: "MZ" is decided by two bytes, an MSI only by all eight, so its
// first seven are refused. The prefix PK00 is accepted before PK\x03\x04 but not before
// PK\x05\x06. The row with trailing zeros is put together from sized strings, since a plain
// literal would be cut at its first zero byte.
TEST(PackageKind, FirstBytesDecideInTableOrder) {
  const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  const struct {
    std::string bytes;
    std::optional<PackageKind> kind;
  } cases[] = {
      {"PK\x03\x04", PackageKind::Zip},
      {std::string("PK\x05\x06", 4) + std::string(18, '\0'), PackageKind::Zip},
      {"PK\x07\x08rest", PackageKind::Zip},
      {"PK00PK\x03\x04", PackageKind::Zip},
      {"MZ", PackageKind::Nsis},
      {"MZ\x90\x00", PackageKind::Nsis},
      {msi, PackageKind::Msi},
      {msi + "more", PackageKind::Msi},
      // Too short for their signatures.
      {"PK\x03", std::nullopt},
      {"PK00PK\x03", std::nullopt},
      {"M", std::nullopt},
      {msi.substr(0, 7), std::nullopt},
      {"", std::nullopt},
      // Near misses.
      {"PK\x01\x02", std::nullopt},
      {"PK\x03\x05", std::nullopt},
      {"PK00PK\x05\x06", std::nullopt},
      {"mz", std::nullopt},
      {"ZM", std::nullopt},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE0", std::nullopt},
      {"{\"not\":\"a package\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    // PrintToString escapes bytes that cannot be printed, so a failing row can be recognised in
    // the output.
    EXPECT_EQ(kind_of(c.bytes), c.kind) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(Installation, ABareExecutableStartsAsNsisInstallerFromTmpExe) {
  const std::string package = "MZ" + std::string(100'000, 'n');
  // The elevated task is asked for on purpose, to show that an executable package ignores it.
  ASSERT_TRUE(install(package, true));
  const fs::path installer = directory() / ".tmp.exe";
  ASSERT_EQ(launcher_.starts.size(), 1u);
  EXPECT_EQ(launcher_.starts[0].program, installer.string());
  // Passive mode gives /P /R /NS; the shell arguments follow /ARGS and the installer arguments
  // come last.
  EXPECT_EQ(launcher_.starts[0].parameters, "/P /R /NS /UPDATE /ARGS --open a b -extra");
  EXPECT_EQ(testing::read_file(installer), package) << "stays for the installer";
  EXPECT_TRUE(launcher_.scheduler_calls.empty()) << "the task is for MSI packages only";
}

TEST_F(Installation, ABareMsiGoesToMsiexecFromSystemRoot) {
  ASSERT_TRUE(install(kMsiHeader + "msi"));
  const fs::path msi = directory() / ".tmp.msi";
  ASSERT_EQ(launcher_.starts.size(), 1u);
  EXPECT_EQ(launcher_.starts[0].program, kMsiexec);
  EXPECT_EQ(launcher_.starts[0].parameters, msiexec_parameters(msi));
  EXPECT_EQ(testing::read_file(msi), kMsiHeader + "msi");
  EXPECT_TRUE(launcher_.scheduler_calls.empty());

  // The second installation makes a second directory, so directory() would fail from here on and
  // only the program name is compared.
  launcher_.root.reset();
  ASSERT_TRUE(install(kMsiHeader + "msi"));
  ASSERT_EQ(launcher_.starts.size(), 2u);
  EXPECT_EQ(launcher_.starts[1].program, "msiexec.exe");
}

// A bare package is written out by the installation under its own name (.tmp.exe or .tmp.msi) and
// deleted again when the start fails. Files unpacked from a ZIP stay.
TEST_F(Installation, AFailedStartRemovesOnlyABareInstallerFile) {
  const struct {
    std::string package;
    std::string left;  // what stays in the extraction directory
  } cases[] = {
      {"MZ nsis", ""},
      {kMsiHeader + " msi", ""},
      {make_zip({{.name = "setup.exe", .content = "MZ from zip"}}), "setup.exe"},
  };
  launcher_.open_answer = std::unexpected(io_error("Access is denied. (os error 5)"));
  for (const auto& c : cases) {
    // Every row gets its own folder and launcher, so that exactly one extraction directory can be
    // expected each time.
    testing::TempDir temp;
    RecordingLauncher launcher(temp.path());
    launcher.open_answer = launcher_.open_answer;
    const auto started = start_installer(bytes(c.package), false, options_, launcher);
    ASSERT_FALSE(started) << c.left;
    // The launcher's error reaches the caller unchanged.
    EXPECT_EQ(started.error(), launcher_.open_answer.error());
    const auto directories = extraction_directories(temp.path());
    ASSERT_EQ(directories.size(), 1u) << "the directory stays";
    std::string left;
    for (const auto& entry : fs::directory_iterator(directories[0])) {
      left += entry.path().filename().string();
    }
    EXPECT_EQ(left, c.left);
  }
}

// The order of a directory listing is unspecified, so the test cannot name the winner in advance.
// It lists the unchanged directory again and takes the first .exe or .msi, counting on the same
// order both times. The file in nested/ is no candidate, as the listing does not descend.
TEST_F(Installation, AZipInstallerIsTheFirstTheListingReturns) {
  const std::string package = make_zip({
      {.name = "b.msi", .content = "msi"},
      {.name = "a.exe", .content = "MZ"},
      {.name = "c.exe", .content = "MZ"},
      {.name = "d.msi", .content = "msi"},
      {.name = "README.TXT", .content = "notes"},
      {.name = "nested/inner.exe", .content = "MZ"},
  });
  ASSERT_TRUE(install(package));
  fs::path first;
  for (const auto& entry : fs::directory_iterator(directory())) {
    const auto extension = entry.path().extension();
    if (entry.is_regular_file() && (extension == ".exe" || extension == ".msi")) {
      first = entry.path();
      break;
    }
  }
  ASSERT_EQ(launcher_.starts.size(), 1u);
  // Either kind may come first, and each has its own program and command line.
  if (first.extension() == ".exe") {
    EXPECT_EQ(launcher_.starts[0].program, first.string());
    EXPECT_EQ(launcher_.starts[0].parameters, "/P /R /NS /UPDATE /ARGS --open a b -extra");
  } else {
    EXPECT_EQ(launcher_.starts[0].program, kMsiexec);
    EXPECT_EQ(launcher_.starts[0].parameters, msiexec_parameters(first));
  }
}

// An installer must be a regular file at the top level with a lower-case extension: SETUP.EXE, a
// directory named setup.exe and nested/setup.exe do not count. One refused entry name fails the
// whole archive, even though a usable setup.exe comes before it.
TEST_F(Installation, ZipsWithoutAnInstallerOrWithRefusedNames) {
  const struct {
    std::string package;
    std::string message;
  } cases[] = {
      {make_zip({{.name = "readme.txt", .content = "text only"}}), "invalid updater binary format"},
      {make_zip({{.name = "SETUP.EXE", .content = "MZ"}, {.name = "Setup.Msi", .content = "msi"}}),
       "invalid updater binary format"},
      {make_zip({{.name = "setup.exe/", .content = ""}, {.name = "setup.exe/x", .content = ""}}),
       "invalid updater binary format"},
      {make_zip({{.name = "nested/setup.exe", .content = "MZ"}}), "invalid updater binary format"},
      {make_zip({}), "invalid updater binary format"},
      {make_zip(
           {{.name = "setup.exe", .content = "MZ"}, {.name = "../setup.exe", .content = "MZ"}}),
       "Host API error: the update archive holds an entry name that is refused: ../setup.exe"},
  };
  for (const auto& c : cases) {
    testing::TempDir temp;
    RecordingLauncher launcher(temp.path());
    const auto started = start_installer(bytes(c.package), false, options_, launcher);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, c.message);
    EXPECT_TRUE(launcher.starts.empty());
    // The archive unpacks into a directory directly below temp, so "../setup.exe" would land
    // exactly here if it were written.
    EXPECT_FALSE(fs::exists(temp.path() / "setup.exe"));
  }
}

// Three refused packages leave three empty directories: each attempt makes its own before the
// bytes are judged, and a refusal does not remove it.
TEST_F(Installation, TheDirectoryIsMadeBeforeThePackageKindIsLookedAt) {
  for (const std::string package : {"", "M", "not a package"}) {
    const auto started = install(package);
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().is(UpdateErrorKind::InvalidUpdaterFormat));
  }
  const auto directories = extraction_directories(temp_.path());
  EXPECT_EQ(directories.size(), 3u) << "a new one for every attempt";
  for (const auto& made : directories) EXPECT_TRUE(fs::is_empty(made));
  EXPECT_TRUE(launcher_.starts.empty());
}

// The two names are derived differently. The task name drops every ".exe" wherever it stands, in
// lower case only: my.exetool.exe becomes mytool, and Tarvuno.EXE stays whole. The MSI name
// replaces just the last extension in any case: my.exetool.msi and Tarvuno.msi. In ".exe" the
// leading dot starts no extension, so .msi is appended, while the task name is left with nothing
// between its two blanks.
TEST(SkipUacTask, NamesComeFromTheExecutable) {
  const struct {
    std::string executable;
    std::string task;
    std::string msi;
  } cases[] = {
      {"Tarvuno.exe", "Update Tarvuno - Skip UAC", "Tarvuno.msi"},
      {"Tarvuno", "Update Tarvuno - Skip UAC", "Tarvuno.msi"},
      {"Tarvuno.exe.exe", "Update Tarvuno - Skip UAC", "Tarvuno.exe.msi"},
      {"my.exetool.exe", "Update mytool - Skip UAC", "my.exetool.msi"},
      {"Tarvuno.EXE", "Update Tarvuno.EXE - Skip UAC", "Tarvuno.msi"},
      {"Rechnung \xC3\xBC.exe", "Update Rechnung \xC3\xBC - Skip UAC", "Rechnung \xC3\xBC.msi"},
      {".exe", "Update  - Skip UAC", ".exe.msi"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(skip_uac_task_name(c.executable), c.task);
    EXPECT_EQ(skip_uac_msi_name(c.executable), c.msi);
  }
}

// Follows the exit codes through the task route. A query answering 0 leads to the move and then to
// /RUN; a second 0 means the task does the work and msiexec is not started. A query that answers 1
// or cannot start falls back to msiexec with the unmoved file. After the move, a run answering
// 267011 still falls back, now with the moved file, but a run that cannot start is an error.
TEST(SkipUacTask, QueryMoveAndRun) {
  const Args query = {"/QUERY", "/TN", "Update Tarvuno - Skip UAC"};
  const Args run = {"/RUN", "/TN", "Update Tarvuno - Skip UAC"};
  enum class Then { Msiexec, TaskStarted, Fails };
  const struct {
    std::string what;
    std::optional<std::string> executable;
    std::deque<Result<int>> answers;
    bool move_fails;
    std::vector<Args> calls;
    Then then;
    // Whether the package ends up as Tarvuno.msi in the temporary directory.
    bool moved;
    std::string error;
  } cases[] = {
      {"no executable name", std::nullopt, {}, false, {}, Then::Msiexec, false, ""},
      {"schtasks cannot start", "Tarvuno.exe", {}, false, {query}, Then::Msiexec, false, ""},
      {"no such task", "Tarvuno.exe", {1}, false, {query}, Then::Msiexec, false, ""},
      {"task runs", "Tarvuno.exe", {0, 0}, false, {query, run}, Then::TaskStarted, true, ""},
      {"task fails", "Tarvuno.exe", {0, 267011}, false, {query, run}, Then::Msiexec, true, ""},
      {"run cannot start",
       "Tarvuno.exe",
       {0},
       false,
       {query, run},
       Then::Fails,
       true,
       "`failed to start updater task`"},
      {"move fails",
       "Tarvuno.exe",
       {0},
       true,
       {query},
       Then::Fails,
       false,
       "`Unable to move update MSI`"},
  };
  const std::string package = kMsiHeader + "the update";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir temp;
    const fs::path moved = temp.path() / "Tarvuno.msi";
    // With a file already in place, a move has to replace it, and a row without a move has to
    // leave its text alone.
    testing::write_file(moved, "an earlier update");
    RecordingLauncher launcher(temp.path());
    launcher.executable = c.executable;
    // A copy, because the launcher takes its answers off the queue while the table is const.
    launcher.scheduler_answers = c.answers;
    launcher.move_fails = c.move_fails;
    const InstallerOptions options{
        .mode = WindowsInstallMode::Passive, .installer_args = {}, .shell_args = {"a b"}};

    // The result owns the hold on the moved MSI, so it has to stay in a variable until the count
    // is compared below.
    const auto started = start_installer(bytes(package), true, options, launcher);
    EXPECT_EQ(launcher.scheduler_calls, c.calls);
    const auto directories = extraction_directories(temp.path());
    ASSERT_EQ(directories.size(), 1u);
    const fs::path bare = directories[0] / ".tmp.msi";
    EXPECT_EQ(testing::read_file(moved), c.moved ? package : "an earlier update");

    if (c.then == Then::Fails) {
      ASSERT_FALSE(started);
      EXPECT_TRUE(started.error().is(UpdateErrorKind::Io));
      EXPECT_EQ(started.error().message, c.error);
      EXPECT_TRUE(launcher.starts.empty());
      // Gone in both failing rows, for different reasons: after a failed run it had already been
      // moved away, and after a failed move the installation deleted it.
      EXPECT_FALSE(fs::exists(bare));
      continue;
    }
    ASSERT_TRUE(started) << started.error().message;
    // An unmoved MSI has to stay, since it is the file msiexec was told to read.
    EXPECT_EQ(fs::exists(bare), !c.moved);
    EXPECT_EQ(launcher.holds_alive, c.moved ? 1 : 0) << "the moved MSI stays held";
    if (c.then == Then::TaskStarted) {
      EXPECT_TRUE(launcher.starts.empty());
      continue;
    }
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].program, kMsiexec);
    EXPECT_EQ(launcher.starts[0].parameters,
              "/i \"" + (c.moved ? moved : bare).string() +
                  "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"\"a b\"\"\"");
    EXPECT_EQ(launcher.starts[0].holds_alive, c.moved ? 1 : 0);
  }
}

// Covers the owner of the launcher: success does not return, while a failure comes back as a value
// and leaves the process running.
TEST(PackageInstaller, EndsTheProcessOnceAnInstallerRunsAndOtherwiseReturnsTheError) {
  testing::TempDir temp;
  auto owned = std::make_unique<RecordingLauncher>(temp.path());
  // The installer takes over the launcher below; this reference stays valid for as long as the
  // installer lives.
  RecordingLauncher& launcher = *owned;
  // The query and the run both succeed, so the MSI is moved and a hold exists when the process
  // ends.
  launcher.scheduler_answers = {0, 0};
  PackageInstaller installer({}, std::move(owned));
  const std::string msi = kMsiHeader + "msi";
  EXPECT_THROW((void)installer.install(bytes(msi), true), ProcessEnded);
  EXPECT_EQ(launcher.holds_when_ended, 1) << "the moved MSI is held until the process ends";

  // Cleared so that the last check can tell whether the failing call ended the process too.
  launcher.holds_when_ended.reset();
  const auto failed = installer.install(bytes("neither"), false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "invalid updater binary format");
  EXPECT_FALSE(launcher.holds_when_ended);
}

}  // namespace
}  // namespace tarvuno::updater
