#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A child process with its standard streams on pipes.
class ProbeProcess {
 public:
  struct Options {
    std::vector<std::string> args;           // after the program path
    std::string cwd;                         // empty: the test's own
    std::map<std::string, std::string> env;  // set on top of the test's environment
  };

  ProbeProcess(const std::string& program, const Options& options);
  ~ProbeProcess();

  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of standard output without its LF, or nullopt on timeout or end of output.
  std::optional<std::string> next_line(
      std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Writes `text` to the child's standard input.
  void write_stdin(const std::string& text) const;
  void signal(int number) const;
  // Stops the probe and returns once all of it has stopped: a stop signal takes effect only when
  // each thread next runs, which on a busy machine can be after another launch has reached it.
  void stop();
  // The exit code, or 128 + signal number; -1 after `timeout`.
  int wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reaps the process if it has ended; true then.
  bool try_reap();
  std::optional<int> status() const { return status_; }

  // Everything written to standard output and error that was not read yet, until both close.
  std::string rest_of_stdout();
  std::string rest_of_stderr();

 private:
  std::string drain(int& fd);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  std::string stdout_buffer_;
  std::optional<int> status_;
};
