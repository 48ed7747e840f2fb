/*
 * Pins down the exact command lines for both kinds of installer. The per-mode tables compare whole
 * argument lists from nsis_arguments and msiexec_arguments, join_parameters turns such a list into
 * one string, and the last test covers the quoting that escape_launch_argument applies to each
 * shell argument before it goes into LAUNCHAPPARGS.
 */
#include "updater/installer_arguments.hpp"

#include <gtest/gtest.h>

namespace tarvuno::updater {
namespace {

using Args = std::vector<std::string>;

// BasicUi adds no switches of its own. An empty shell argument keeps its place in the list, and
// installer arguments follow the shell arguments, so /D= comes last.
TEST(InstallerArguments, NsisListsPerMode) {
  const struct {
    WindowsInstallMode mode;
    Args expected;
  } cases[] = {
      {WindowsInstallMode::BasicUi,
       {"/UPDATE", "/ARGS", "--open", "a b", "", "/D=C:\\Program Files\\Tarvuno"}},
      {WindowsInstallMode::Quiet,
       {"/S", "/R", "/NS", "/UPDATE", "/ARGS", "--open", "a b", "",
        "/D=C:\\Program Files\\Tarvuno"}},
      {WindowsInstallMode::Passive,
       {"/P", "/R", "/NS", "/UPDATE", "/ARGS", "--open", "a b", "",
        "/D=C:\\Program Files\\Tarvuno"}},
  };
  for (const auto& c : cases) {
    const InstallerOptions options{.mode = c.mode,
                                   .installer_args = {"/D=C:\\Program Files\\Tarvuno"},
                                   .shell_args = {"--open", "a b", ""}};
    EXPECT_EQ(nsis_arguments(options), c.expected);
  }
  // Default options mean passive mode without further arguments.
  EXPECT_EQ(join_parameters(nsis_arguments({})), "/P /R /NS /UPDATE /ARGS");
}

// The quotes around the path are part of the list element itself, so joining the list adds none.
// Installer arguments stand between /promptrestart and the properties.
TEST(InstallerArguments, MsiexecListsPerMode) {
  const struct {
    WindowsInstallMode mode;
    std::string option;
  } cases[] = {
      {WindowsInstallMode::BasicUi, "/qb+"},
      {WindowsInstallMode::Quiet, "/quiet"},
      {WindowsInstallMode::Passive, "/passive"},
  };
  for (const auto& c : cases) {
    const InstallerOptions options{
        .mode = c.mode, .installer_args = {"/l*v", "log.txt"}, .shell_args = {"--open", "a b"}};
    EXPECT_EQ(msiexec_arguments(options, "C:\\Temp\\.tmpAbC123\\.tmp.msi"),
              (Args{"/i", "\"C:\\Temp\\.tmpAbC123\\.tmp.msi\"", c.option, "/promptrestart", "/l*v",
                    "log.txt", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"--open \"\"a b\"\"\""}));
  }
}

// The property is passed even when there is nothing to launch with.
TEST(InstallerArguments, WithoutShellArgumentsLaunchAppArgsIsEmpty) {
  const Args arguments = msiexec_arguments({}, "C:\\T\\Tarvuno.msi");
  EXPECT_EQ(arguments.back(), "LAUNCHAPPARGS=\"\"");
  EXPECT_EQ(
      join_parameters(arguments),
      "/i \"C:\\T\\Tarvuno.msi\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
}

// An argument is wrapped in doubled quotes if it is empty or holds a blank or a quote; a tab does
// not count. If it starts with "-" and has an "=", only the part after the first "=" is wrapped:
// -a=b=c d gives -a=""b=c d"". Each quote inside becomes four, so a lone quote gives 2 + 4 + 2 =
// 8.
TEST(InstallerArguments, LaunchAppArgsEscaping) {
  const struct {
    std::string argument;
    std::string escaped;
  } cases[] = {
      {"", R"("""")"},
      {"verbose", "verbose"},
      {"--flag=value", "--flag=value"},
      {"C:\\path\\no-blank", "C:\\path\\no-blank"},
      {"a b", R"(""a b"")"},
      {" ", R"("" "")"},
      {"-config=with blank", R"(-config=""with blank"")"},
      {"-key=value with blank", R"(-key=""value with blank"")"},
      {"-a=b=c d", R"(-a=""b=c d"")"},
      {"-no-equals blank", R"(""-no-equals blank"")"},
      {"x=-y z", R"(""x=-y z"")"},
      {R"(say "hi")", R"(""say """"hi"""""")"},
      {R"(")", R"("""""""")"},
      {R"(-k="v")", R"(-k=""""""v"""""")"},
      {"tab\tonly", "tab\tonly"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_launch_argument(c.argument), c.escaped) << c.argument;
  }
  const InstallerOptions options{.mode = WindowsInstallMode::Passive,
                                 .installer_args = {},
                                 .shell_args = {"", "a b", "-config=x y", "plain"}};
  // The empty first argument gives four quotes right after the property's opening one, hence five
  // in a row.
  EXPECT_EQ(msiexec_arguments(options, "m.msi").back(),
            R"(LAUNCHAPPARGS=""""" ""a b"" -config=""x y"" plain")");
}

}  // namespace
}  // namespace tarvuno::updater
