/*
 * Runs a build-machine tool through the shell and collects its standard output and exit status.
 * Names are looked up in a fixed table, and an unknown one throws before anything is started.
 */
#include "support/build_machine.hpp"

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <stdexcept>

namespace tarvuno::updater::testing {
namespace {

std::string quoted(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, the quote
  // added and the string reopened: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

ToolOutput run_tool(const std::string& tool, const std::vector<std::string>& arguments) {
  static const std::map<std::string, std::string> programs = {{"minisign", MINISIGN_EXECUTABLE},
                                                              {"openssl", OPENSSL_EXECUTABLE},
                                                              {"node", NODE_EXECUTABLE}};
  const auto program = programs.find(tool);
  if (program == programs.end()) throw std::runtime_error("no build-machine tool " + tool);
  std::string command = quoted(program->second);
  for (const std::string& argument : arguments) command += " " + quoted(argument);
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  ToolOutput output;
  char buffer[4096];
  // Reads until the tool closes its output, since it could otherwise block on a full pipe.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.out.append(buffer, n);
  const int status = pclose(pipe);
  // A tool ended by a signal has no exit status; 128 makes it count as failed.
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return output;
}

std::string build_machine_path(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace tarvuno::updater::testing
