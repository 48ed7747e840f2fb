#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvuno::updater::testing {

// The programs of the build machine that the tests run: "minisign", "openssl" and "node". A
// Windows test under Wine cannot start them; it asks the service that its test script runs on
// loopback for it (tests/win32/with-build-machine.mjs).
struct ToolOutput {
  int status = 0;
  std::string out;  // standard output
};
ToolOutput run_tool(const std::string& tool, const std::vector<std::string>& arguments);

// Runs `tool` and throws, naming the command, unless it ends with status 0.
void run_tool_or_throw(const std::string& tool, const std::vector<std::string>& arguments);

// `path` as the build machine's programs name it.
std::string build_machine_path(const std::filesystem::path& path);

}  // namespace tarvuno::updater::testing
