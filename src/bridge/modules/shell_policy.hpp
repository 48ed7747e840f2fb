#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "desktop/open.hpp"
#include "process/command.hpp"
#include "text/regex.hpp"

// What the Shell module lets pages run and open, and how a page's request becomes a command for
// the runner or a target for the desktop.
namespace tarvuno::bridge {

// One argument position of an allowed program: a fixed string, or a pattern the page's
// argument must match.
struct ArgumentSlot {
  std::variant<std::string, text::Regex> rule;
};

// One program pages may run: any arguments, or one slot per position.
struct AllowedProgram {
  std::string name;
  std::string command;
  std::optional<std::vector<ArgumentSlot>> slots;  // none: any arguments
  bool sidecar = false;
};

// What the Shell module lets pages open and run.
struct ShellScope {
  std::optional<text::Regex> open;  // none: any path may be opened
  std::vector<AllowedProgram> programs;
};

using DesktopOpener =
    std::function<Result<void>(const std::string& target, std::optional<desktop::OpenWith> with)>;

namespace shell {

// `args`: none (null), one argument (a string) or the list (an array of strings).
using ExecuteArgs = std::variant<std::monostate, std::string, std::vector<std::string>>;

// `options`; fields it does not know are ignored.
struct CommandOptions {
  bool sidecar = false;
  std::optional<std::string> cwd;
  // `env` absent leaves the inherited environment as it is; null clears it; an object adds
  // (or overrides) its variables.
  bool clear_env = false;
  std::map<std::string, std::string> env;
  std::optional<std::string> encoding;  // a WHATWG label, as sent
};

// A page's request to run a program.
struct ProgramRequest {
  std::string program;
  ExecuteArgs args;
  CommandOptions options;
};

// How the refusal of a program outside the external programs names their configuration entry.
inline constexpr std::string_view kExternalProgramsEntry = "external_programs";

// Checks a request to run a program, in this order: only sidecars are run; the program is one of
// the `external_programs` (as sent, or without the extension of its last component); the scope
// allows it, as a sidecar; its arguments pass the scope's rule. Then builds the command for the
// program's file beside the shell, with the request's options, and checks that the program
// would receive it as it stands (`process::check_receivable`) and that its encoding is known.
// The first check that fails gives the refusal text the page sees.
Result<process::Command> prepare_command(const std::vector<std::string>& external_programs,
                                         const ShellScope& scope, const ProgramRequest& request);

// Opens `path` with the desktop through `open`, in this order: `with`, when given, must name a
// program the desktop knows (whatever the path); the path must hold no NUL, where the desktop
// would cut it; the scope's open pattern must match the path.
// The first check that fails, or the desktop's failure, gives the refusal text the page sees.
Result<void> open_target(const ShellScope& scope, const DesktopOpener& open,
                         const std::string& path, const std::optional<std::string>& with);

}  // namespace shell
}  // namespace tarvuno::bridge
