#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "text/encoding.hpp"

namespace tarvuno::process {

// What to start: filled by the caller, consumed by `start` or `run_to_completion`.
struct Command {
  std::string program;
  std::vector<std::string> args;
  bool clear_env = false;
  std::map<std::string, std::string> env;
  std::optional<std::string> cwd;
  std::optional<text::Encoding> encoding;  // none: output must be strict UTF-8

  static Command of(std::string program) {
    Command command;
    command.program = std::move(program);
    return command;
  }

  // The program `name` in the directory of the shell's own executable ("<dir>/<name>", with
  // ".exe" on Windows). Fails when that directory cannot be determined.
  static Result<Command> backend(std::string_view name);
};

// Whether the system hands `command` to the program exactly as it stands, the check the runner
// makes before it starts anything. Texts are C strings there, cut at a NUL, so a NUL in the
// program, an argument, the working directory or an environment name or value is refused; so is
// an environment name that is empty or holds "=", which the program would read as another
// variable.
Result<void> check_receivable(const Command& command);

// The same for one argument at `position`.
Result<void> check_receivable_argument(std::size_t position, std::string_view argument);

struct Terminated {
  std::optional<std::int32_t> code;
  std::optional<std::int32_t> signal;
  bool operator==(const Terminated&) const = default;
};

struct Stdout {
  std::string line;
  bool operator==(const Stdout&) const = default;
};
struct Stderr {
  std::string line;
  bool operator==(const Stderr&) const = default;
};
struct ErrorEvent {
  std::string message;
  bool operator==(const ErrorEvent&) const = default;
};

// One item of a child's event stream.
using CommandEvent = std::variant<Stdout, Stderr, ErrorEvent, Terminated>;

// Result of `run_to_completion`.
struct Output {
  std::optional<std::int32_t> code;
  std::optional<std::int32_t> signal;
  std::string stdout_text;
  std::string stderr_text;
};

}  // namespace tarvuno::process
