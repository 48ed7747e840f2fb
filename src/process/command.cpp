/*
 * Checks a command's texts before a start and builds commands for programs that sit beside the
 * running executable. The check stops at the first problem, going through program, arguments,
 * working directory and environment.
 */
#include "process/command.hpp"

#include "core/executable_path.hpp"

namespace tarvuno::process {
namespace {

bool holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

std::unexpected<Error> nul_in(const std::string& what) {
  return fail(what + " holds a NUL character, which the program cannot receive");
}

}  // namespace

Result<void> check_receivable_argument(std::size_t position, std::string_view argument) {
  if (holds_nul(argument)) return nul_in("Argument at position " + std::to_string(position));
  return {};
}

Result<void> check_receivable(const Command& command) {
  if (holds_nul(command.program)) {
    return fail("The program path holds a NUL character, which the system cannot receive");
  }
  // Positions count from zero and leave out the program, so a NUL in args[0] is reported at
  // position 0.
  for (std::size_t position = 0; position < command.args.size(); ++position) {
    TRY(check_receivable_argument(position, command.args[position]));
  }
  if (command.cwd && holds_nul(*command.cwd)) return nul_in("The working directory");
  for (const auto& [name, value] : command.env) {
    // The name is tested for NUL before the other checks because their messages quote it.
    if (holds_nul(name)) return nul_in("An environment variable name");
    if (name.empty()) return fail("Environment variable names cannot be empty");
    if (name.find('=') != std::string::npos) {
      return fail("The environment variable name " + name +
                  " holds \"=\", which the program would read as the end of the name");
    }
    if (holds_nul(value)) return nul_in("The value of environment variable " + name);
  }
  return {};
}

Result<Command> Command::backend(std::string_view name) {
  const std::filesystem::path executable = TRY(current_executable());
  if (!executable.has_parent_path()) return fail("Could not evaluate executable dir");
  std::string file_name(name);
  // The suffix is always appended, so `name` comes without it; otherwise it would appear twice.
  file_name += executable_suffix;
  return Command::of((executable.parent_path() / file_name).string());
}

}  // namespace tarvuno::process
