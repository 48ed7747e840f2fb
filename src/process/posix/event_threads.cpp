/*
 * Turns a running child into a stream of events with three detached threads: one reader for each
 * output pipe and one waiter. Each thread holds its own sender, and a shared latch holds back the
 * exit event until both pipes have been read to their end or failed.
 */
#include "process/posix/event_threads.hpp"

#include <unistd.h>

#include <cerrno>
#include <latch>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/os_error.hpp"
#include "process/decoding.hpp"
#include "process/line_splitter.hpp"
#include "process/posix/child_registry.hpp"

namespace tarvuno::process {

namespace {

constexpr std::size_t read_buffer_size = 8192;

void read_lines(UniqueFd pipe, Stream stream, std::optional<text::Encoding> encoding,
                runtime::Sender<CommandEvent> events) {
  char buffer[read_buffer_size];
  LineSplitter splitter;
  // Cleared by the first failed send and not set again. Reading still goes on, because a pipe left
  // full would block the child.
  bool listening = true;
  const auto emit = [&](std::string_view line) {
    if (listening) listening = events.send(line_event(stream, line, encoding));
  };
  for (;;) {
    const ssize_t count = ::read(pipe.get(), buffer, sizeof buffer);
    if (count > 0) {
      // Once the receiver is gone lines are no longer cut or decoded, only drained.
      if (listening) splitter.feed(std::string_view(buffer, static_cast<std::size_t>(count)), emit);
    } else if (count == 0) {
      if (listening) splitter.finish(emit);
      return;
    } else if (errno != EINTR) {
      // A read error ends only this reader; its latch is still counted down, so the waiter can go
      // on to report the exit.
      events.send(ErrorEvent{os_error_text(errno)});
      return;
    }
  }
}

void wait_for_exit(const std::shared_ptr<Process>& process, std::latch& readers_done,
                   runtime::Sender<CommandEvent>& events) {
  // Reaps before waiting for the readers, so a kill already sees the child as exited while a
  // descendant that inherited a pipe keeps it open and delays the exit event.
  Result<Terminated> terminated = process->wait();
  readers_done.wait();
  if (!terminated) {
    events.send(ErrorEvent{std::move(terminated.error().message)});
    return;
  }
  // Done before the send, so whoever receives the exit no longer finds the child in the registry.
  unregister_child(*process);
  events.send(*terminated);
}

// Nobody joins the thread, so `body` must own or share everything it uses.
template <class Body>
void spawn_detached(Body body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error& error) {
    throw std::runtime_error(std::string("failed to spawn thread: ") + error.what());
  }
}

}  // namespace

void start_event_threads(std::shared_ptr<Process> process, UniqueFd output, UniqueFd error,
                         const std::optional<text::Encoding>& encoding,
                         runtime::Sender<CommandEvent> events) {
  // Counted down by each reader after its last send, so the waiter cannot overtake a reader
  // that has not even started yet.
  auto readers_done = std::make_shared<std::latch>(2);
  const auto reader = [&](UniqueFd pipe, Stream stream) {
    return [pipe = std::move(pipe), stream, encoding, events, readers_done]() mutable {
      // The pipe end and the sender move into the call, so both are gone before the latch is
      // counted down.
      read_lines(std::move(pipe), stream, std::move(encoding), std::move(events));
      readers_done->count_down();
    };
  };
  spawn_detached(reader(std::move(output), Stream::standard_output));
  spawn_detached(reader(std::move(error), Stream::standard_error));
  spawn_detached(
      [process = std::move(process), readers_done, events = std::move(events)]() mutable {
        wait_for_exit(process, *readers_done, events);
      });
}

}  // namespace tarvuno::process
