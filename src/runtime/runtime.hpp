#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "core/guarded.hpp"

namespace tarvuno::runtime {

using Task = std::move_only_function<void()>;

// A fixed pool of workers for short tasks, and a separate set of threads for work that blocks
// (a dialog waiting for the user, a child run to completion), so blocking work can never starve
// the pool. The blocking set grows to the peak number of blocking tasks and reuses idle threads.
// A task that throws is reported on standard error and ends alone.
//
// One per process, made by the entry point and handed to whoever starts tasks.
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

  // Whether the calling thread is a pool worker (of any runtime). A pool task never waits for
  // anything slow, and above all not for the UI thread: that is what blocking threads are for.
  static bool on_pool_worker();

  static unsigned default_workers();

 private:
  struct Tasks {
    std::deque<Task> queued;
    std::size_t idle = 0;
    bool stopping = false;
    std::vector<std::thread> threads;  // the blocking set's; the pool's are fixed
  };
  struct Queue {
    Guarded<Tasks> tasks;
    std::condition_variable ready;
  };

  void work(Queue& queue);

  Queue pool_;
  Queue blocking_;
  std::vector<std::thread> workers_;
};

// Runs `task` on the calling thread; what it throws is reported on standard error and ends it.
void run_task(Task& task);

void sleep(std::chrono::milliseconds duration);

}  // namespace tarvuno::runtime
