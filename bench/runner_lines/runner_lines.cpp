// Time for one child's 1,000,000 lines to arrive as events through the runner, against the same
// child's output read from a plain pipe and cut into lines on one thread.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "process/runner.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using tarvuno::process::Invocation;

constexpr long line_count = 1'000'000;
constexpr int rounds = 7;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "runner_lines: %s\n", message.c_str());
  std::exit(1);
}

// Builds the one command that both kinds of round run, so they start the same program with the
// same line count as its only argument.
Invocation child_command() {
  tarvuno::Result<Invocation> command = Invocation::backend("runner_lines_child");
  if (!command) die(command.error().message);
  command->args = {std::to_string(line_count)};
  return *command;
}

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The floor: spawn, read the pipe, cut at line feeds and count, all on this thread.
double plain_pipe_round(const Invocation& command) {
  const Clock::time_point start = Clock::now();
  int fds[2];
  // Both pipe ends close on exec; the child keeps just the duplicate made on its standard output,
  // since dup2 leaves close-on-exec off on the copy.
  if (pipe2(fds, O_CLOEXEC) != 0) die("pipe2 failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::string count = command.args[0];
  char* argv[] = {const_cast<char*>(command.program.c_str()), count.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, command.program.c_str(), &actions, nullptr, argv, environ) != 0) {
    die("posix_spawn failed");
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its own write end, or read would never report end of file once the
  // child has exited.
  close(fds[1]);
  char buffer[8192];
  long lines = 0;
  std::size_t line_bytes = 0;
  for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
    std::string_view bytes(buffer, static_cast<std::size_t>(got));
    // A line is counted when its line feed arrives, so one split across two reads still counts
    // once, with no leftover kept between reads.
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos;) {
      line_bytes += end + 1;
      ++lines;
      bytes.remove_prefix(end + 1);
    }
  }
  close(fds[0]);
  // Reaping the child falls inside the measured time, as the spawn does.
  waitpid(pid, nullptr, 0);
  const double elapsed = milliseconds_since(start);
  if (lines != line_count || line_bytes == 0) die("the plain pipe lost lines");
  return elapsed;
}

// Times the same child from its start through the runner until the event channel yields nothing
// more, counting one line per Stdout event.
double runner_round(const Invocation& command) {
  const Clock::time_point start = Clock::now();
  tarvuno::Result<tarvuno::process::Started> started = tarvuno::process::start(command);
  if (!started) die(started.error().message);
  long lines = 0;
  bool terminated = false;
  while (std::optional<tarvuno::process::ChildEvent> event = started->events.recv()) {
    if (std::holds_alternative<tarvuno::process::Stdout>(*event)) ++lines;
    // Each event overwrites this, so it ends true only when Terminated was the very last event
    // received.
    terminated = std::holds_alternative<tarvuno::process::Terminated>(*event);
  }
  const double elapsed = milliseconds_since(start);
  if (lines != line_count || !terminated) die("the runner lost lines");
  return elapsed;
}

// Needs at least one value; the 7 rounds give index 3, the fourth smallest, so no averaging of two
// middle values is needed.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const Invocation command = child_command();
  std::vector<double> ours;
  std::vector<double> floor;
  // The two sides alternate within each round, so a slow drift in the machine's load falls on
  // both.
  for (int round = 0; round < rounds; ++round) {
    floor.push_back(plain_pipe_round(command));
    ours.push_back(runner_round(command));
    std::printf("round %d: ours %.1fms, floor %.1fms\n", round + 1, ours.back(), floor.back());
  }
  const double ours_ms = median(ours);
  const double floor_ms = median(floor);
  std::printf("runner_lines: ratio %.2f (ours %.1fms, floor %.1fms)\n", ours_ms / floor_ms, ours_ms,
              floor_ms);
  return 0;
}
