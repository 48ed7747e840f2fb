// The Windows shell's side of a release, in a real Windows program under Wine.
//   release_probe update ENDPOINT [ARG...]
// Runs the shell's dialog-driven update flow as the shell of this build would: the product, the
// version, the update key, the install mode and installer arguments of its configuration record,
// with ENDPOINT as the release endpoint and ARG... as the shell's own arguments, over WinHTTP and
// through the platform installer. The prompt is answered Yes. Every event is printed as
// "event NAME PAYLOAD" and the prompt as "ask TITLE". When an installer has started the probe
// ends as the shell does, at once with exit code 0; when the flow ends without one, with 1.
//   release_probe version FILE
// Prints the product name, product version and file version of FILE's version resource, one
// a line, or exits with 1 when it has none.
//   release_probe wait-for-shell
// Waits until a shell of the product's identifier runs and takes hand-offs (its hidden window
// exists), and prints "shell ready"; exits with 1 after 60 seconds without one.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "core/win32/command_line.hpp"
#include "core/win32/wide.hpp"
#include "runtime/runtime.hpp"
#include "updater/package_installation.hpp"
#include "updater/update_flows.hpp"

namespace {

using namespace tarvuno;
using namespace tarvuno::updater;

class PrintingHost final : public FlowHost {
 public:
  void emit_to_all(const std::string& event, const json::Json& payload) override {
    std::printf("event %s %s\n", event.c_str(), payload.dump().c_str());
    std::fflush(stdout);
  }
  void listen(const std::string&, Handler) override {}
  void listen_once(const std::string&, Handler) override {}
  bool ask(const std::string& title, const std::string&) override {
    std::printf("ask %s\n", title.c_str());
    std::fflush(stdout);
    return true;
  }
};

WindowsInstallMode install_mode(app::InstallMode mode) {
  switch (mode) {
    case app::InstallMode::BasicUi:
      return WindowsInstallMode::BasicUi;
    case app::InstallMode::Quiet:
      return WindowsInstallMode::Quiet;
    case app::InstallMode::Passive:
      break;
  }
  return WindowsInstallMode::Passive;
}

int update(const std::string& endpoint, std::vector<std::string> shell_args) {
  const auto config = app::build_config();
  if (!config) {
    std::printf("invalid configuration: %s\n", config.error().message.c_str());
    return 1;
  }
  const UpdaterSettings settings{
      .active = true,
      .dialog = true,
      .endpoints = {endpoint},
      .pubkey = config->updates.public_key,
      .product_name = config->product_name,
      .current_version = config->version,
      .install_mode = install_mode(config->updates.install_mode),
      .installer_args = config->updates.installer_args,
  };
  runtime::Runtime runtime;
  run_dialog_flow(UpdaterServices{
      .settings = settings,
      .host = std::make_shared<PrintingHost>(),
      .installer = make_platform_installer(settings, std::move(shell_args)),
      .make_client = platform_client_factory(),
      .runtime = runtime,
  });
  std::puts("the flow ended without starting an installer");
  std::fflush(stdout);
  return 1;
}

int print_version(const std::string& file) {
  const std::wstring path = win32::to_wide(file);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<std::uint8_t> info(size);
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return 1;
  for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion"}) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) {
      return 1;
    }
    std::printf("%s\n", win32::from_wide(std::wstring(value, length > 0 ? length - 1 : 0)).c_str());
  }
  return 0;
}

int wait_for_shell() {
  const auto config = app::build_config();
  if (!config) return 1;
  const std::wstring identifier = win32::to_wide(config->identifier);
  for (int attempt = 0; attempt < 600; ++attempt) {
    if (FindWindowW((identifier + L"-sic").c_str(), (identifier + L"-siw").c_str()) != nullptr) {
      std::puts("shell ready");
      return 0;
    }
    Sleep(100);
  }
  return 1;
}

}  // namespace

int main() {
  const std::vector<std::string> args = *win32::command_line_arguments();
  if (args.size() >= 3 && args[1] == "update") {
    return update(args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  }
  if (args.size() == 3 && args[1] == "version") return print_version(args[2]);
  if (args.size() == 2 && args[1] == "wait-for-shell") return wait_for_shell();
  std::fputs(
      "usage: release_probe update ENDPOINT [ARG...]\n       release_probe version FILE\n"
      "       release_probe wait-for-shell\n",
      stderr);
  return 2;
}
