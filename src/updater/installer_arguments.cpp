#include "updater/installer_arguments.hpp"

namespace tarvuno::updater {
namespace {

std::vector<std::string> nsis_mode_options(WindowsInstallMode mode) {
  switch (mode) {
    case WindowsInstallMode::BasicUi:
      return {};
    case WindowsInstallMode::Quiet:
      return {"/S", "/R", "/NS"};
    case WindowsInstallMode::Passive:
      return {"/P", "/R", "/NS"};
  }
  return {};
}

std::string msiexec_mode_option(WindowsInstallMode mode) {
  switch (mode) {
    case WindowsInstallMode::BasicUi:
      return "/qb+";
    case WindowsInstallMode::Quiet:
      return "/quiet";
    case WindowsInstallMode::Passive:
      return "/passive";
  }
  return "/passive";
}

}  // namespace

std::vector<std::string> nsis_arguments(const InstallerOptions& options) {
  std::vector<std::string> arguments = nsis_mode_options(options.mode);
  arguments.push_back("/UPDATE");
  arguments.push_back("/ARGS");
  arguments.insert(arguments.end(), options.shell_args.begin(), options.shell_args.end());
  arguments.insert(arguments.end(), options.installer_args.begin(), options.installer_args.end());
  return arguments;
}

std::vector<std::string> msiexec_arguments(const InstallerOptions& options,
                                           std::string_view msi_path) {
  std::vector<std::string> arguments = {"/i", "\"" + std::string(msi_path) + "\"",
                                        msiexec_mode_option(options.mode), "/promptrestart"};
  arguments.insert(arguments.end(), options.installer_args.begin(), options.installer_args.end());
  arguments.push_back("AUTOLAUNCHAPP=True");
  std::vector<std::string> escaped;
  for (const std::string& argument : options.shell_args) {
    escaped.push_back(escape_launch_argument(argument));
  }
  arguments.push_back("LAUNCHAPPARGS=\"" + join_parameters(escaped) + "\"");
  return arguments;
}

std::string escape_launch_argument(std::string_view argument) {
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string quoted;
  for (const char c : argument) {
    if (c == '"') {
      quoted += "\"\"\"\"";
    } else {
      quoted += c;
    }
  }
  if (const std::size_t equals = quoted.find('=');
      quoted.starts_with('-') && equals != std::string::npos) {
    return quoted.substr(0, equals) + "=\"\"" + quoted.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + quoted + "\"\"";
}

std::string join_parameters(const std::vector<std::string>& arguments) {
  std::string joined;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    if (index > 0) joined += ' ';
    joined += arguments[index];
  }
  return joined;
}

}  // namespace tarvuno::updater
