/*
 * Starts a program as a child process with pipes on its standard streams and lets a test talk to
 * it, signal it and collect its exit status. The constructor prepares everything and forks;
 * next_line() then reads stdout through a buffer, so text after the returned line is kept for the
 * next call or for rest_of_stdout(). The exit status is collected once by try_reap() and stored,
 * and wait() and the destructor build on that. The rest_of calls read to end of file, so the child
 * should have ended before them.
 */
#include "probe_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

ProbeProcess::ProbeProcess(const std::string& program, const Options& options) {
  // A map keeps one entry per name, so an option replaces the inherited value instead of adding a
  // second entry.
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const auto equals = text.find('=');
    if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : options.env) env[name] = value;

  std::vector<std::string> env_texts;
  for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
  // These pointers, like those in argv below, point into the strings, so the string vectors must
  // not change from here until execve.
  std::vector<char*> envp;
  for (auto& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::vector<std::string> arg_texts{program};
  arg_texts.insert(arg_texts.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& text : arg_texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  int in[2];
  int out[2];
  int err[2];
  // O_CLOEXEC keeps the pipe ends out of probes started later; a write end left open in one of
  // them would hold back end of file here. The copies made by dup2 do not carry the flag and so
  // survive execve.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // Code 126 marks a directory that could not be entered and 127 a program that could not be
    // started.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The parent has closed its copies of the child's ends, so reading stdout or stderr reaches end
  // of file once the child is gone.
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  stderr_fd_ = err[0];
}

ProbeProcess::~ProbeProcess() {
  // A stored status means the child has been reaped and its pid may belong to another process, so
  // the signal is sent only without one.
  if (!status_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  ::close(stdin_fd_);
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
}

// Returns the next full line without its line feed, or nothing when time runs out or stdout ends
// first. An unfinished line stays in the buffer.
std::optional<std::string> ProbeProcess::next_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const auto lf = stdout_buffer_.find('\n'); lf != std::string::npos) {
      std::string line = stdout_buffer_.substr(0, lf);
      stdout_buffer_.erase(0, lf + 1);
      return line;
    }
    if (stdout_fd_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{.fd = stdout_fd_, .events = POLLIN, .revents = 0};
    // A timeout or an interrupted poll goes back to the top, where the remaining time is worked
    // out again.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t got = ::read(stdout_fd_, chunk, sizeof chunk);
    if (got <= 0) {
      ::close(stdout_fd_);
      stdout_fd_ = -1;
    } else {
      stdout_buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }
}

void ProbeProcess::write_stdin(const std::string& text) const {
  if (::write(stdin_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("writing to the probe failed");
  }
}

void ProbeProcess::signal(int number) const {
  ::kill(pid_, number);
}

void ProbeProcess::stop() {
  ::kill(pid_, SIGSTOP);
  // kill() may return before the child has stopped; WUNTRACED makes waitpid report the stop, so
  // the caller can rely on it.
  int raw = 0;
  while (::waitpid(pid_, &raw, WUNTRACED) < 0 && errno == EINTR) {
  }
  if (!WIFSTOPPED(raw)) throw std::runtime_error("the probe ended instead of stopping");
}

bool ProbeProcess::try_reap() {
  // A child can be reaped only once, so later calls have to answer from the stored status.
  if (status_) return true;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
  // An exit code is kept as it is and a signal becomes 128 plus its number, as in a shell: SIGKILL
  // gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return true;
}

int ProbeProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!try_reap()) {
    // -1 cannot be mistaken for an exit status, since those are never negative. The child goes on
    // running and can be waited for again.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return *status_;
}

// Blocks until the write end is closed everywhere. It then sets the caller's descriptor to -1, so
// a second call returns an empty string and the destructor does not close it again.
std::string ProbeProcess::drain(int& fd) {
  std::string text;
  char chunk[4096];
  while (fd >= 0) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(fd);
      fd = -1;
    } else {
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }
  return text;
}

std::string ProbeProcess::rest_of_stdout() {
  // Text that next_line() had already read but not returned comes before what is still in the
  // pipe.
  return std::exchange(stdout_buffer_, {}) + drain(stdout_fd_);
}

std::string ProbeProcess::rest_of_stderr() {
  return drain(stderr_fd_);
}
