// Installs an update package the way the shell does: the platform installer with the
// configuration's install mode and installer arguments and the shell's own arguments, on the
// package read from a file.
//   install_probe PACKAGE basic|quiet|passive task|no-task [--installer-arg ARG]... [-- ARG...]
// The arguments after "--" are the shell's own. When an installer has started the probe ends as
// the shell does, at once with exit code 0 and without a word; a failure prints "error MESSAGE"
// and exits with 1.
//   install_probe desktop
// Makes sure the session's desktop is up, prints "desktop ready" and keeps it up until its
// standard input ends. Wine starts its desktop process for the first program that needs it and
// hands it that program's standard error: had schtasks to start it, the desktop would hold the
// pipe of its output open for as long as the probe waiting on that pipe is attached to it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"
#include "updater/package_installation.hpp"

namespace {

using namespace tarvuno;
using namespace tarvuno::updater;

WindowsInstallMode install_mode(const std::string& name) {
  if (name == "basic") return WindowsInstallMode::BasicUi;
  if (name == "quiet") return WindowsInstallMode::Quiet;
  return WindowsInstallMode::Passive;
}

int hold_desktop() {
  GetDesktopWindow();
  std::puts("desktop ready");
  std::fflush(stdout);
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) &&
         read > 0) {
  }
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::string> args = *win32::command_line_arguments();
  if (args.size() == 2 && args[1] == "desktop") return hold_desktop();
  if (args.size() < 4) {
    std::fputs(
        "usage: install_probe PACKAGE basic|quiet|passive task|no-task "
        "[--installer-arg ARG]... [-- ARG...]\n       install_probe desktop\n",
        stderr);
    return 2;
  }
  UpdaterSettings settings;
  settings.install_mode = install_mode(args[2]);
  std::size_t at = 4;
  for (; at + 1 < args.size() && args[at] == "--installer-arg"; at += 2) {
    settings.installer_args.push_back(args[at + 1]);
  }
  if (at < args.size() && args[at] == "--") ++at;
  const std::vector<std::string> shell_args(args.begin() + static_cast<std::ptrdiff_t>(at),
                                            args.end());

  std::ifstream file(std::filesystem::path(win32::to_wide(args[1])), std::ios::binary);
  const std::vector<std::uint8_t> package{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
  const auto installer = make_platform_installer(settings, shell_args);
  const Result<void> installed = installer->install(package, args[3] == "task");
  if (installed) {
    std::puts("returned without ending the process");
  } else {
    std::printf("error %s\n", installed.error().message.c_str());
  }
  std::fflush(stdout);
  return 1;
}
