#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "text/regex.hpp"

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

}  // namespace tarvuno::bridge
