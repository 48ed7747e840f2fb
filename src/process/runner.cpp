#include "process/runner.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/fatal.hpp"
#include "core/guarded.hpp"
#include "core/log.hpp"
#include "process/child_output.hpp"

namespace tarvuno::process {
namespace {

using system::ChildProcess;
using system::PipeEnd;

constexpr std::size_t kReadBufferSize = 8192;

std::atomic<bool> ending_process = false;

// The process-wide map of running children, by pid.
class Registry {
 public:
  static Registry& instance() {
    // Never destroyed: waiter threads may still unregister while the process exits.
    static Registry* registry = new Registry;
    return *registry;
  }

  // Replaces an entry with the same pid.
  void add(std::shared_ptr<ChildProcess> process) {
    const std::uint32_t pid = process->pid();
    children_.lock()->insert_or_assign(pid, std::move(process));
  }

  // Removes the entry of `process`; an entry a newer child with the reused pid has taken stays.
  void remove(const ChildProcess& process) {
    const auto children = children_.lock();
    const auto entry = children->find(process.pid());
    if (entry != children->end() && entry->second.get() == &process) children->erase(entry);
  }

  void kill_all() {
    const auto children = children_.lock();
    // A child that cannot be killed spares none of the others.
    for (const auto& [pid, process] : *children) (void)process->kill();
  }

 private:
  Guarded<std::unordered_map<std::uint32_t, std::shared_ptr<ChildProcess>>> children_;
};

// Counted down once by each reader; the waiter waits for zero. Not std::latch: where the
// standard library has no futex (mingw-w64 with GCC 12) its wait can miss the last count-down.
class ReadersDone {
 public:
  void count_down() {
    {
      std::lock_guard lock(mutex_);
      --remaining_;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return remaining_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int remaining_ = 2;
};

template <class Body>
void start_thread(Body body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

void read_lines(PipeEnd pipe, Stream stream, const std::optional<text::Encoding>& encoding,
                runtime::Sender<ChildEvent>& events) {
  std::array<char, kReadBufferSize> buffer;
  LineSplitter splitter;
  bool listening = true;
  const auto emit = [&](std::string_view line) {
    if (listening) listening = events.send(line_event(stream, line, encoding));
  };
  for (;;) {
    Result<std::size_t> count = pipe.read(buffer);
    if (!count) {
      events.send(ErrorEvent{std::move(count.error().message)});
      return;
    }
    if (*count == 0) {
      if (listening) splitter.finish(emit);
      return;
    }
    // Once the receiver is gone lines are no longer cut or decoded, only drained.
    if (listening) splitter.feed(std::string_view(buffer.data(), *count), emit);
  }
}

// Two readers and a waiter. The waiter sends `Terminated` (and unregisters the child) only
// after both readers have delivered their last line; the stream ends when all three are done.
void start_event_threads(std::shared_ptr<ChildProcess> process, PipeEnd output, PipeEnd error,
                         const std::optional<text::Encoding>& encoding,
                         runtime::Sender<ChildEvent> events) {
  // Counted down by each reader after its last send, so the waiter cannot overtake a reader
  // that has not even started yet.
  auto readers_done = std::make_shared<ReadersDone>();
  const auto reader = [&](PipeEnd pipe, Stream stream) {
    return [pipe = std::move(pipe), stream, encoding, events, readers_done]() mutable {
      read_lines(std::move(pipe), stream, encoding, events);
      readers_done->count_down();
    };
  };
  start_thread(reader(std::move(output), Stream::standard_output));
  start_thread(reader(std::move(error), Stream::standard_error));
  start_thread([process = std::move(process), readers_done, events = std::move(events)]() mutable {
    Result<Terminated> terminated = process->wait();
    readers_done->wait();
    if (!terminated) {
      events.send(ErrorEvent{std::move(terminated.error().message)});
      return;
    }
    Registry::instance().remove(*process);
    events.send(*terminated);
  });
}

Result<std::string> read_to_end(PipeEnd& pipe) {
  std::string bytes;
  std::array<char, 65536> buffer;
  for (;;) {
    const std::size_t count = TRY(pipe.read(buffer));
    if (count == 0) return bytes;
    bytes.append(buffer.data(), count);
  }
}

}  // namespace

Result<void> Child::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t written = TRY(input_.write(bytes));
    if (written == 0) return fail("failed to write whole buffer");
    bytes.remove_prefix(written);
  }
  return {};
}

Result<void> Child::kill() && {
  const Child released = std::move(*this);
  return released.process_->kill();
}

Result<Started> start(const Invocation& command) {
  TRY(check_receivable(command));
  system::Spawned child = TRY(system::spawn(command));
  Registry::instance().add(child.process);
  auto [events, receiver] = runtime::channel<ChildEvent>(1);
  start_event_threads(child.process, std::move(child.output), std::move(child.error),
                      command.encoding, std::move(events));
  return Started{std::move(receiver), Child(std::move(child.process), std::move(child.input))};
}

Result<Output> run_to_completion(const Invocation& command) {
  TRY(check_receivable(command));
  system::Spawned child = TRY(system::spawn(command));
  child.input.close();
  // Both pipes are read at once, so a child that fills one of them never stalls on it.
  Result<std::string> error_bytes;
  std::thread error_reader;
  try {
    error_reader = std::thread([&] { error_bytes = read_to_end(child.error); });
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
  Result<std::string> output_bytes = read_to_end(child.output);
  error_reader.join();
  if (!output_bytes || !error_bytes) {
    // The read failure is the one to report; the child only has to be gone.
    (void)child.process->kill();
    (void)child.process->wait();
    return std::unexpected(!output_bytes ? output_bytes.error() : error_bytes.error());
  }
  const Terminated terminated = TRY(child.process->wait());
  std::string stdout_text = TRY(decode_output(*output_bytes, command.encoding));
  std::string stderr_text = TRY(decode_output(*error_bytes, command.encoding));
  return Output{.code = terminated.code,
                .signal = terminated.signal,
                .stdout_text = std::move(stdout_text),
                .stderr_text = std::move(stderr_text)};
}

void kill_all() {
  Registry::instance().kill_all();
}

void release_children() {
  system::release_children();
}

bool exiting() {
  return ending_process;
}

void kill_all_and_exit(int code) {
  ending_process = true;
  kill_all();
  log::flush(std::chrono::milliseconds(500));
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace tarvuno::process
