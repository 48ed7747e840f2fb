/*
 * Runs the backend program and follows it to its end. start() launches the process and gives its
 * events to a detached thread, which passes each to State::take(); from there lines go to
 * log_line() and the end goes to ended(). The Backend object and that thread share one State, and
 * what both sides touch lies in Seen, behind its lock. Callers wait on the condition variable for
 * the first event or the end, while mark_ready() and end() set flags that decide how later events
 * are treated.
 */
#include "app/backend.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <system_error>
#include <thread>
#include <type_traits>
#include <variant>

#include "core/fatal.hpp"
#include "core/guarded.hpp"
#include "core/log.hpp"

namespace tarvuno::app {
namespace {

using namespace std::chrono_literals;

// Ten lines a second after a burst of two hundred: a backend's start-up chatter stays whole, an
// endless stream takes a file about every half hour.
constexpr double kLinesPerSecond = 10;
constexpr double kLineBurst = 200;

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

// The budget starts full, earns per_second_ for each second between calls and never holds more
// than burst_. Time is counted on refused lines too, so fractions add up: at 10 a second with
// nothing left, a line after 0.05 s finds 0.5 and is refused, and one 0.05 s later finds 1 and
// passes.
bool LineBudget::admit(Clock::time_point now) {
  if (last_) available_ += std::chrono::duration<double>(now - *last_).count() * per_second_;
  last_ = now;
  available_ = std::min(available_, burst_);
  if (available_ < 1) {
    ++refused_;
    return false;
  }
  available_ -= 1;
  return true;
}

std::string describe_end(const process::Terminated& end) {
  if (end.signal) return "signal " + std::to_string(*end.signal);
  if (end.code) return "exit code " + std::to_string(*end.code);
  return "an unknown end";
}

// Owned jointly by Backend and the reader thread, so it stays valid for the thread after the
// Backend object is gone.
struct Backend::State {
  struct Seen {
    bool spoke = false;
    bool ready = false;
    bool ended_by_shell = false;
    std::optional<process::Terminated> end;
    std::deque<std::string> last;
  };

  std::uint32_t pid = 0;
  OnEnd on_end;
  LineBudget budget{kLinesPerSecond, kLineBurst};  // the reader thread's alone
  Guarded<Seen> seen;
  std::condition_variable changed;

  void log_line(std::string_view stream, log::Level level, std::string_view text) {
    {
      // The line is kept before the budget is asked, so last_lines() also has lines the log
      // refused. Once the backend is ready, standard output is neither kept nor logged. The lock
      // is released before anything is logged.
      const auto now = seen.lock();
      if (now->ready && stream != "stderr") return;
      if (now->last.size() == kKeptLines) now->last.pop_front();
      now->last.emplace_back(text);
    }
    if (!budget.admit(LineBudget::Clock::now())) return;
    // Refused lines are reported when the next one is admitted, just ahead of it.
    if (const std::uint64_t refused = budget.take_refused()) {
      log::note(log::Level::Warning,
                "backend: " + std::to_string(refused) + " lines left out of the log (more than " +
                    std::to_string(static_cast<int>(kLinesPerSecond)) + " a second)");
    }
    log::note(level, "backend " + std::string(stream) + ": " + std::string(text));
  }

  void take(const process::ChildEvent& event) {
    std::visit(
        [&](const auto& item) {
          using Item = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<Item, process::Stdout>) {
            log_line("stdout", log::Level::Info, without_line_end(item.line));
          } else if constexpr (std::is_same_v<Item, process::Stderr>) {
            log_line("stderr", log::Level::Warning, without_line_end(item.line));
          } else if constexpr (std::is_same_v<Item, process::ErrorEvent>) {
            log_line("stderr", log::Level::Warning, item.message);
          } else {
            // ended() sets `spoke` and wakes the waiters itself, hence the early return.
            return ended(item);
          }
          seen.lock()->spoke = true;
          changed.notify_all();
        },
        event);
  }

  void ended(const process::Terminated& terminated) {
    bool by_shell = false, report = false;
    {
      const auto now = seen.lock();
      // The end also counts as a sign of life; without that, wait_for_sign_of_life() would hang on
      // a backend that ends silently.
      now->end = terminated;
      now->spoke = true;
      // An end while the shell is exiting counts as the shell's own, even if end() was not called.
      by_shell = now->ended_by_shell || process::exiting();
      report = now->ready && !by_shell;
    }
    changed.notify_all();
    const std::string who = "backend (pid " + std::to_string(pid) + ")";
    if (by_shell) {
      log::note(log::Level::Info, who + " ended by the shell (" + describe_end(terminated) + ")");
      return;
    }
    log::note(log::Level::Error, who + " ended with " + describe_end(terminated));
    // Called with the lock released, so the callback can use ended() and last_lines() without a
    // deadlock.
    if (report && on_end) on_end(terminated);
  }
};

Result<std::shared_ptr<Backend>> Backend::start(const process::Invocation& command, OnEnd on_end) {
  process::Started started = TRY(process::start(command));
  auto state = std::make_shared<State>();
  // Set before the thread exists, so the thread can read both fields without the lock.
  state->pid = started.child.pid();
  state->on_end = std::move(on_end);
  log::note(log::Level::Info,
            "backend " + command.program + " started (pid " + std::to_string(state->pid) + ")");
  try {
    // The thread runs until recv() yields nothing more. It is never joined, so it must own all it
    // uses: a share of the state and the event source.
    std::thread([state, events = std::move(started.events)]() mutable {
      while (auto event = events.recv()) state->take(*event);
    }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
  return std::shared_ptr<Backend>(new Backend(std::move(started.child), std::move(state)));
}

Backend::~Backend() = default;

void Backend::wait_for_sign_of_life() const {
  auto now = state_->seen.lock();
  now.wait(state_->changed, [&] { return now->spoke; });
}

// The input is closed even when the write fails, so a Backend can be told something only once.
Result<void> Backend::tell(std::string_view notice) {
  auto written = child_.write(notice);
  child_.close_input();
  return written;
}

void Backend::mark_ready() {
  state_->seen.lock()->ready = true;
}

void Backend::end() {
  {
    const auto now = state_->seen.lock();
    if (now->end) return;
    // Set before terminate(), so that the reader thread finds the flag when the end arrives. An
    // end already recorded keeps its own cause.
    now->ended_by_shell = true;
  }
  (void)child_.terminate();
}

std::optional<process::Terminated> Backend::ended(std::chrono::milliseconds limit) const {
  auto now = state_->seen.lock();
  // With the default limit of zero this only looks; an empty result means the backend has not been
  // seen to end.
  now.wait_for(state_->changed, limit, [&] { return now->end.has_value(); });
  return now->end;
}

std::vector<std::string> Backend::last_lines() const {
  const auto now = state_->seen.lock();
  return {now->last.begin(), now->last.end()};
}

}  // namespace tarvuno::app
