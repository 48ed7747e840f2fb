/*
 * Queues tasks and drains them in order through a single blocking task, started by the post that
 * finds none running.
 */
#include "runtime/sequence.hpp"

#include <utility>

namespace tarvuno::runtime {

std::shared_ptr<Sequence> Sequence::create(Runtime& runtime) {
  return std::shared_ptr<Sequence>(new Sequence(runtime));
}

void Sequence::post(Task task) {
  {
    const auto queue = queue_.lock();
    queue->tasks.push_back(std::move(task));
    if (std::exchange(queue->running, true)) return;
  }
  runtime_.spawn_blocking([self = shared_from_this()] { self->run(); });
}

void Sequence::run() {
  for (;;) {
    Task task;
    {
      const auto queue = queue_.lock();
      if (queue->tasks.empty()) {
        // Cleared under the lock that saw the queue empty, or a task posted in between would find
        // `running` set and be left waiting.
        queue->running = false;
        return;
      }
      task = std::move(queue->tasks.front());
      queue->tasks.pop_front();
    }
    run_task(task);
  }
}

}  // namespace tarvuno::runtime
