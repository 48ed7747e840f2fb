#pragma once

#include <deque>
#include <memory>

#include "core/guarded.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::runtime {

// Tasks that run one at a time in the order they were posted, on the runtime's blocking threads:
// each starts once the one before it has ended, so a task may wait as long as it must and the
// order of whoever posts is kept. Tasks of different sequences run side by side.
class Sequence : public std::enable_shared_from_this<Sequence> {
 public:
  static std::shared_ptr<Sequence> create(Runtime& runtime);

  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;

  // Any thread. The sequence lives while it has tasks to run.
  void post(Task task);

 private:
  struct Queue {
    std::deque<Task> tasks;
    bool running = false;
  };

  explicit Sequence(Runtime& runtime) : runtime_(runtime) {}

  // Runs the queued tasks until none is left.
  void run();

  Runtime& runtime_;
  Guarded<Queue> queue_;
};

}  // namespace tarvuno::runtime
