#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "process/invocation.hpp"
#include "process/runner.hpp"

namespace tarvuno::app {

// How many of a backend's lines reach the log: a burst of `burst`, then `per_second` lines a
// second, so that a chatty backend cannot push everything else out of the rotated files.
class LineBudget {
 public:
  using Clock = std::chrono::steady_clock;

  LineBudget(double per_second, double burst)
      : per_second_(per_second), burst_(burst), available_(burst) {}

  // Whether a line that comes at `now` may be logged; one that may not is counted.
  bool admit(Clock::time_point now);
  // The lines refused since the last call.
  std::uint64_t take_refused() { return std::exchange(refused_, 0); }

 private:
  double per_second_, burst_, available_;
  std::optional<Clock::time_point> last_;
  std::uint64_t refused_ = 0;
};

// The backend program while the shell runs it. A thread of its own reads its output to the end:
// every line is logged until the backend is ready and only its standard error after (within a
// LineBudget), its last lines are kept for a failure to show, and its end is logged and then
// reported, unless the shell itself ended it.
class Backend {
 public:
  using OnEnd = std::function<void(const process::Terminated& end)>;

  // The lines kept for a failure to show.
  static constexpr std::size_t kKeptLines = 8;

  // Starts the program of `command`; `on_end` hears, on the reading thread, of an end the shell
  // did not cause once the backend is ready.
  static Result<std::shared_ptr<Backend>> start(const process::Invocation& command, OnEnd on_end);
  ~Backend();  // leaves the program running

  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  std::uint32_t pid() const { return child_.pid(); }

  // Waits for the first sign of life: a line, an error or the end.
  void wait_for_sign_of_life() const;
  // Writes `notice` to the backend's standard input, which is then closed.
  Result<void> tell(std::string_view notice);
  // From now on only its standard error is logged, and its end is reported.
  void mark_ready();
  // Ends it for the shell's own reasons; that end is not reported.
  void end();
  // How it ended, once it has; waits at most `limit` for the end.
  std::optional<process::Terminated> ended(std::chrono::milliseconds limit = {}) const;
  std::vector<std::string> last_lines() const;

 private:
  struct State;
  Backend(process::Child child, std::shared_ptr<State> state)
      : child_(std::move(child)), state_(std::move(state)) {}

  process::Child child_;
  std::shared_ptr<State> state_;
};

// "exit code 2" or "signal 9".
std::string describe_end(const process::Terminated& end);

}  // namespace tarvuno::app
