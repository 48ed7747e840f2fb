#include "process/system.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/os_error.hpp"
#include "core/posix/unique_fd.hpp"
#include "process/posix/system.hpp"

extern char** environ;

namespace tarvuno::process::system {
namespace {

using posix::fd_of;

// Blocks SIGPIPE on the calling thread while alive. A SIGPIPE raised meanwhile by our own write
// is taken off the thread's pending set, so it is never delivered once the mask is restored.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&sigpipe_);
    sigaddset(&sigpipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeBlocked() {
    if (raised_ && !was_pending_) {
      const timespec no_wait{};
      while (sigtimedwait(&sigpipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

  void note_broken_pipe() { raised_ = true; }

 private:
  sigset_t sigpipe_;
  sigset_t previous_;
  bool was_pending_ = false;
  bool raised_ = false;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> open_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// The child's ends must not sit on 0 to 2 when they are moved there, or one would overwrite
// another; a shell started with closed standard streams can get such descriptors from pipe().
Result<void> lift_above_standard_streams(UniqueFd& fd) {
  if (fd.get() > STDERR_FILENO) return {};
  const int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (lifted < 0) return std::unexpected(last_os_error());
  fd = UniqueFd(lifted);
  return {};
}

std::vector<std::string> child_environment(const Invocation& command) {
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

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& string : strings) pointers.push_back(string.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The file a program name stands for: the name itself when it names a directory, else the first
// executable file of that name on PATH.
Result<std::string> resolve_program(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? path : "/bin:/usr/bin";
  int error = ENOENT;
  for (std::size_t start = 0; start <= directories.size();) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    const std::string directory = directories.substr(start, end - start);
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (errno == EACCES) error = EACCES;
    start = end + 1;
  }
  return std::unexpected(os_error(error));
}

// Everything the child needs, prepared before it exists: between the fork and the exec it only
// makes system calls.
struct Plan {
  std::string path;
  std::vector<char*> argv;
  std::vector<char*> envp;
  const char* cwd = nullptr;
  int input = -1, output = -1, error = -1;  // the child's ends, all above 2
  int report = -1;                          // where the child writes errno when it cannot exec
  pid_t parent = 0;
};

[[noreturn]] void become_child(const Plan& plan) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  if (!posix::bind_to_shell(plan.parent)) ::_exit(127);
  int failure = 0;
  if (::dup2(plan.input, STDIN_FILENO) < 0 || ::dup2(plan.output, STDOUT_FILENO) < 0 ||
      ::dup2(plan.error, STDERR_FILENO) < 0 || (plan.cwd != nullptr && ::chdir(plan.cwd) != 0)) {
    failure = errno;
  } else {
    ::execve(plan.path.c_str(), plan.argv.data(), plan.envp.data());
    failure = errno;
  }
  while (::write(plan.report, &failure, sizeof failure) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Forks and execs on behalf of the caller; what comes back is the child's pid, or the errno of
// the step that failed in the child.
Result<pid_t> fork_and_exec(const Plan& plan) {
  const pid_t pid = ::vfork();
  if (pid == 0) become_child(plan);
  if (pid < 0) return std::unexpected(last_os_error());
  return pid;
}

}  // namespace

Result<std::size_t> PipeEnd::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(fd_of(handle_), buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
}

Result<std::size_t> PipeEnd::write(std::string_view bytes) {
  SigpipeBlocked sigpipe_blocked;
  for (;;) {
    const ssize_t count = ::write(fd_of(handle_), bytes.data(), bytes.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    const int error = errno;
    if (error == EPIPE) sigpipe_blocked.note_broken_pipe();
    return std::unexpected(os_error(error));
  }
}

void PipeEnd::close() {
  if (handle_ != kNone) ::close(fd_of(std::exchange(handle_, kNone)));
}

Result<Spawned> spawn(const Invocation& command) {
  Pipe input = TRY(open_pipe());
  Pipe output = TRY(open_pipe());
  Pipe error = TRY(open_pipe());
  Pipe report = TRY(open_pipe());
  for (UniqueFd* end : {&input.read, &output.write, &error.write}) {
    TRY(lift_above_standard_streams(*end));
  }

  std::vector<std::string> arguments;
  arguments.reserve(command.args.size() + 1);
  arguments.push_back(command.program);
  arguments.insert(arguments.end(), command.args.begin(), command.args.end());
  std::vector<std::string> environment = child_environment(command);
  Plan plan;
  plan.path = TRY(resolve_program(command.program));
  plan.argv = pointers_to(arguments);
  plan.envp = pointers_to(environment);
  plan.cwd = command.cwd ? command.cwd->c_str() : nullptr;
  plan.input = input.read.get();
  plan.output = output.write.get();
  plan.error = error.write.get();
  plan.report = report.write.get();
  plan.parent = ::getpid();

  const pid_t pid = TRY(posix::fork_bound([&] { return fork_and_exec(plan); }));
  report.write.close();
  int failure = 0;
  ssize_t got;
  while ((got = ::read(report.read.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  if (got > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(os_error(failure));
  }
  const Result<std::intptr_t> handle = posix::open_child_handle(pid);
  if (!handle) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(handle.error());
  }
  return Spawned{
      .process = std::make_shared<ChildProcess>(static_cast<std::uint32_t>(pid), *handle),
      .input = PipeEnd(input.write.release()),
      .output = PipeEnd(output.read.release()),
      .error = PipeEnd(error.read.release()),
  };
}

}  // namespace tarvuno::process::system
