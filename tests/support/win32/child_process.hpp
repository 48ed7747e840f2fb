#pragma once

// A Windows child process with its standard output and error on pipes, for tests that drive
// real programs.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvuno::test_host {

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> args;           // after the program path
    std::string cwd;                         // empty: the test's own
    std::map<std::string, std::string> env;  // set on top of the test's environment
  };

  // Starts `program`; the command line quotes every argument as CommandLineToArgvW reads it.
  ChildProcess(const std::string& program, const Options& options);
  ~ChildProcess();

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of standard output without its line break, or nullopt on timeout or end.
  std::optional<std::string> next_line(
      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The exit code, or nullopt after `timeout`.
  std::optional<DWORD> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool has_exited() const { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }
  // When the child ended, in 100 ns units of the system clock; 0 while it runs.
  std::uint64_t exit_time() const;
  void kill() const { TerminateProcess(process_, 137); }
  // Closes the child's standard input.
  void close_stdin();

  // Everything written to standard output or error that was not read yet, once it closed (or
  // what came within 30 seconds).
  std::string rest_of_stdout();
  std::string rest_of_stderr();

 private:
  struct Stream {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    bool closed = false;
  };
  static void read_into(HANDLE pipe, Stream& stream);
  static std::string rest_of(Stream& stream);

  HANDLE process_ = nullptr;
  HANDLE stdin_ = nullptr;
  Stream stdout_, stderr_;
  std::thread stdout_reader_, stderr_reader_;
};

}  // namespace tarvuno::test_host
