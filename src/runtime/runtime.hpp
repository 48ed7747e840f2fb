#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvuno::runtime {

using Task = std::move_only_function<void()>;

// A pool of at most `workers` threads for short tasks, and a separate set of threads for work
// that blocks (a dialog waiting for the user, a child run to completion), so blocking work can
// never starve the pool. Neither starts a thread before it has a task for it: the pool grows,
// up to its size, whenever a task finds no idle worker, and the blocking set grows to the peak
// number of blocking tasks; both reuse idle threads. A task that throws is reported on standard
// error and ends alone.
class Runtime {
 public:
  explicit Runtime(unsigned workers = default_workers());
  // Waits for running tasks to finish, drops queued ones, joins every thread. Must not run on
  // one of the runtime's own threads.
  ~Runtime();

  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(Task task);
  void spawn_blocking(Task task);

  static unsigned default_workers();

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Task> tasks;
    std::size_t idle = 0;
    bool stopping = false;
  };

  void work(Queue& queue);

  const unsigned max_workers_;
  Queue pool_;
  Queue blocking_;
  std::vector<std::thread> workers_;           // guarded by pool_.mutex
  std::vector<std::thread> blocking_threads_;  // guarded by blocking_.mutex
};

// The process-wide runtime every subsystem shares; created on first use.
Runtime& shared();

void sleep(std::chrono::milliseconds duration);

}  // namespace tarvuno::runtime
