/*
 * Turns a tool's non-zero exit status into an exception whose text shows the tool and its
 * arguments, joined by blanks.
 */
#include "support/build_machine.hpp"

#include <stdexcept>

namespace tarvuno::updater::testing {

void run_tool_or_throw(const std::string& tool, const std::vector<std::string>& arguments) {
  if (run_tool(tool, arguments).status == 0) return;
  std::string command = tool;
  for (const std::string& argument : arguments) command += " " + argument;
  throw std::runtime_error("command failed: " + command);
}

}  // namespace tarvuno::updater::testing
