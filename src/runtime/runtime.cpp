#include "runtime/runtime.hpp"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>

#include "core/log.hpp"

namespace tarvuno::runtime {

namespace {

thread_local bool pool_worker = false;

}  // namespace

void run_task(Task& task) {
  try {
    task();
  } catch (const std::exception& error) {
    log::report(log::Level::Error, std::string("task failed: ") + error.what());
  } catch (...) {
    log::report(log::Level::Error, "task failed");
  }
}

Runtime::Runtime(unsigned workers) : max_workers_(workers < 1 ? 1 : workers) {}

Runtime::~Runtime() {
  std::vector<std::thread> threads;
  for (Queue* queue : {&pool_, &blocking_}) {
    std::deque<Task> dropped;
    {
      const auto tasks = queue->tasks.lock();
      tasks->stopping = true;
      dropped.swap(tasks->queued);
      std::ranges::move(tasks->threads, std::back_inserter(threads));
      tasks->threads.clear();
    }
    queue->ready.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
}

unsigned Runtime::default_workers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 2 : cores;
}

bool Runtime::on_pool_worker() {
  return pool_worker;
}

void Runtime::spawn(Task task) {
  {
    const auto tasks = pool_.tasks.lock();
    if (tasks->stopping) return;
    if (tasks->idle <= tasks->queued.size() && tasks->threads.size() < max_workers_) {
      tasks->threads.emplace_back([this] {
        pool_worker = true;
        work(pool_);
      });
    }
    tasks->queued.push_back(std::move(task));
  }
  pool_.ready.notify_one();
}

void Runtime::spawn_blocking(Task task) {
  {
    const auto tasks = blocking_.tasks.lock();
    if (tasks->stopping) return;
    if (tasks->idle <= tasks->queued.size()) {
      // Every idle thread has a queued task waiting for it already: this one needs a new thread.
      tasks->threads.emplace_back([this] { work(blocking_); });
    }
    tasks->queued.push_back(std::move(task));
  }
  blocking_.ready.notify_one();
}

void Runtime::work(Queue& queue) {
  for (;;) {
    Task task;
    {
      auto tasks = queue.tasks.lock();
      ++tasks->idle;
      tasks.wait(queue.ready, [&] { return tasks->stopping || !tasks->queued.empty(); });
      --tasks->idle;
      if (tasks->stopping) return;
      task = std::move(tasks->queued.front());
      tasks->queued.pop_front();
    }
    run_task(task);
  }
}

void sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace tarvuno::runtime
