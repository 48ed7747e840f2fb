#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json_decode.hpp"
#include "core/result.hpp"

// The commands of the Shell module as pages send them, decoded.
namespace tarvuno::bridge::shell {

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

struct ProgramRequest {
  std::string program;
  ExecuteArgs args;
  CommandOptions options;
};

struct ExecuteAndReturn {
  ProgramRequest request;
};

struct Execute {
  ProgramRequest request;
  std::uint64_t on_event_fn = 0;  // the page's callback for the child's events
};

struct StdinWrite {
  std::uint32_t pid = 0;
  std::string bytes;
};

struct KillChild {
  std::uint32_t pid = 0;
};

struct Open {
  std::string path;
  std::optional<std::string> with;
};

using ShellCommand = std::variant<ExecuteAndReturn, Execute, StdinWrite, KillChild, Open>;

// Decodes the `message` of a Shell module message. Fields are read in the order the page sent
// them, so the first one that does not decode is the one reported; then the first required
// field that is missing. Fails with the decoding texts of core/json_decode.hpp.
Result<ShellCommand> decode_shell_command(const json::Json& message);

}  // namespace tarvuno::bridge::shell
