// Seam: declarations only; posix/ holds what any POSIX system does, linux/ and win32/ the rest.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "process/command.hpp"

// The operating system's share of running a child: starting it on three pipes, the pipe ends the
// shell keeps, waiting for the child and ending it. Each system implements these few members in
// its own folder; everything else about children is portable.
namespace tarvuno::process::system {

// One end of a pipe held by the shell, closed when dropped.
class PipeEnd {
 public:
  PipeEnd() = default;
  explicit PipeEnd(std::intptr_t handle) : handle_(handle) {}
  PipeEnd(PipeEnd&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}
  PipeEnd& operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
  }
  ~PipeEnd() { close(); }

  // Reads what the pipe has, at most `buffer.size()` bytes; 0 at the end of the stream.
  // Interrupted reads are retried.
  Result<std::size_t> read(std::span<char> buffer);
  // Writes some of `bytes` and tells how many. A reader that has gone is an error, never a
  // signal. Interrupted writes are retried.
  Result<std::size_t> write(std::string_view bytes);
  void close();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;  // a file descriptor or a HANDLE
};

// A started child, shared by whoever waits for it and whoever ends it. It is held by a handle
// that stays its own, so ending it can never reach another process that got the same id later.
class ChildProcess {
 public:
  ChildProcess(std::uint32_t pid, std::intptr_t handle) : pid_(pid), handle_(handle) {}
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::uint32_t pid() const { return pid_; }
  // Waits for the child to end and reaps it. One thread, once.
  Result<Terminated> wait();
  // Ends the child; a child already seen exiting counts as ended.
  Result<void> kill();

 private:
  std::uint32_t pid_;
  std::intptr_t handle_;
  std::atomic<bool> exited_ = false;
};

struct Spawned {
  std::shared_ptr<ChildProcess> process;
  PipeEnd input;   // write end of the child's standard input
  PipeEnd output;  // read end of its standard output
  PipeEnd error;   // read end of its standard error
};

// Starts the program of `command` (looked up on PATH when it names no directory) with its
// arguments, environment and working directory, its standard streams on three new pipes, and
// bound to the shell so that it ends when the shell does, even when the shell is killed. On
// failure nothing stays open. No other child inherits any of the pipes. `command` has passed
// `check_receivable`.
Result<Spawned> spawn(const Command& command);

// Lets the children started so far outlive the shell, for a shell that ends itself while they
// are to go on running.
void release_children();

}  // namespace tarvuno::process::system
