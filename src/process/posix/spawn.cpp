/*
 * Prepares the argument and environment arrays, the child's descriptors and its signal settings,
 * then starts the program with a single posix_spawnp call. Local vectors own the strings and the
 * arrays only point into them, so both must live until that call returns. Two small wrapper
 * classes release the spawn objects on every way out.
 */
#include "process/posix/spawn.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/os_error.hpp"

extern char** environ;

namespace tarvuno::process {

namespace {

// Skips inherited entries that the command sets itself, then appends the command's own, so the two
// never compete for a name. Inheriting A=1 and B=2 with A=3 set gives B=2, A=3. With `clear_env`
// only the command's entries remain.
std::vector<std::string> child_environment(const Command& command) {
  std::vector<std::string> entries;
  if (!command.clear_env) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const char* equals = std::strchr(*entry, '=');
      const std::string name =
          equals == nullptr ? std::string(*entry) : std::string(*entry, equals - *entry);
      if (!command.env.contains(name)) entries.emplace_back(*entry);
    }
  }
  for (const auto& [name, value] : command.env) entries.push_back(name + "=" + value);
  return entries;
}

// Builds the null-terminated array that exec expects. The pointers hold only while `strings` is
// neither changed nor destroyed.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& string : strings) pointers.push_back(string.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Not copyable, since two copies would destroy the same list of actions.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// The child starts with no blocked signals and the default SIGPIPE action, whatever the
// spawning thread had.
class Attributes {
 public:
  Attributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    // The empty set has already been stored as the mask, so the variable can be reused for the
    // signals to reset.
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    // Without these flags both sets above would be ignored.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~Attributes() { posix_spawnattr_destroy(&attributes_); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

Result<pid_t> spawn_process(const Command& command, const ChildStreams& streams) {
  std::vector<std::string> arguments;
  arguments.reserve(command.args.size() + 1);
  arguments.push_back(command.program);
  arguments.insert(arguments.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv = pointers_to(arguments);
  std::vector<std::string> environment = child_environment(command);
  std::vector<char*> envp = pointers_to(environment);

  FileActions actions;
  // The copies do not carry the close-on-exec flag of the pipes, so they stay open in the started
  // program.
  posix_spawn_file_actions_adddup2(actions.get(), streams.input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), streams.output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), streams.error, STDERR_FILENO);
  // Takes effect in the child only; the parent keeps its own working directory.
  if (command.cwd) posix_spawn_file_actions_addchdir_np(actions.get(), command.cwd->c_str());
  const Attributes attributes;

  pid_t pid = 0;
  const int error = posix_spawnp(&pid, command.program.c_str(), actions.get(), attributes.get(),
                                 argv.data(), envp.data());
  // The error number is the return value here, so errno is not consulted.
  if (error != 0) return std::unexpected(os_error(error));
  return pid;
}

}  // namespace tarvuno::process
