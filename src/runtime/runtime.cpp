#include "runtime/runtime.hpp"

#include <exception>
#include <string>

#include "core/log.hpp"

namespace tarvuno::runtime {

namespace {

// A task that throws ends alone; the worker reports it and takes the next task.
void run_task(Task& task) {
  try {
    task();
  } catch (const std::exception& error) {
    log::report(log::Level::Error, std::string("task failed: ") + error.what());
  } catch (...) {
    log::report(log::Level::Error, "task failed");
  }
}

}  // namespace

Runtime::Runtime(unsigned workers) : max_workers_(workers < 1 ? 1 : workers) {}

Runtime::~Runtime() {
  for (Queue* queue : {&pool_, &blocking_}) {
    std::deque<Task> dropped;
    {
      std::lock_guard lock(queue->mutex);
      queue->stopping = true;
      dropped.swap(queue->tasks);
    }
    queue->ready.notify_all();
  }
  for (auto [queue, threads] : {std::pair{&pool_, &workers_}, {&blocking_, &blocking_threads_}}) {
    std::vector<std::thread> joined;
    {
      std::lock_guard lock(queue->mutex);
      joined.swap(*threads);
    }
    for (std::thread& thread : joined) thread.join();
  }
}

unsigned Runtime::default_workers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 2 : cores;
}

void Runtime::spawn(Task task) {
  std::unique_lock lock(pool_.mutex);
  if (pool_.stopping) return;
  if (pool_.idle <= pool_.tasks.size() && workers_.size() < max_workers_) {
    workers_.emplace_back([this] { work(pool_); });
  }
  pool_.tasks.push_back(std::move(task));
  lock.unlock();
  pool_.ready.notify_one();
}

void Runtime::spawn_blocking(Task task) {
  std::unique_lock lock(blocking_.mutex);
  if (blocking_.stopping) return;
  if (blocking_.idle <= blocking_.tasks.size()) {
    // Every idle thread has a queued task waiting for it already: this one needs a new thread.
    blocking_threads_.emplace_back([this] { work(blocking_); });
  }
  blocking_.tasks.push_back(std::move(task));
  lock.unlock();
  blocking_.ready.notify_one();
}

void Runtime::work(Queue& queue) {
  std::unique_lock lock(queue.mutex);
  for (;;) {
    ++queue.idle;
    queue.ready.wait(lock, [&] { return queue.stopping || !queue.tasks.empty(); });
    --queue.idle;
    if (queue.stopping) return;
    Task task = std::move(queue.tasks.front());
    queue.tasks.pop_front();
    lock.unlock();
    run_task(task);
    task = nullptr;
    lock.lock();
  }
}

Runtime& shared() {
  // Never destroyed: a task still blocked at process exit must not hold the exit up.
  static Runtime* runtime = new Runtime;
  return *runtime;
}

void sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

}  // namespace tarvuno::runtime
