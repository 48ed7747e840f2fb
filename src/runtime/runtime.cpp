/*
 * Runs tasks from two queues through one worker loop: a pool of fixed size and a blocking set that
 * spawn_blocking enlarges when needed. Spawning queues a task under the queue's lock and wakes one
 * thread, which runs it with the lock released. Once the destructor sets `stopping`, new tasks are
 * dropped and each thread leaves the loop after the task it is running.
 */
#include "runtime/runtime.hpp"

#include <cstdio>
#include <exception>

namespace tarvuno::runtime {

namespace {

thread_local bool pool_worker = false;

}  // namespace

void run_task(Task& task) {
  try {
    task();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "task failed: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "task failed\n");
  }
}

Runtime::Runtime(unsigned workers) {
  workers_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this] {
      pool_worker = true;
      work(pool_);
    });
  }
}

Runtime::~Runtime() {
  std::vector<std::thread> blocking;
  for (Queue* queue : {&pool_, &blocking_}) {
    // Destroyed after the lock is released, so a dropped task's destructor may itself take the
    // queue's lock.
    std::deque<Task> dropped;
    {
      const auto tasks = queue->tasks.lock();
      tasks->stopping = true;
      dropped.swap(tasks->queued);
      if (queue == &blocking_) blocking.swap(tasks->threads);
    }
    queue->ready.notify_all();
  }
  for (std::thread& worker : workers_) worker.join();
  for (std::thread& thread : blocking) thread.join();
}

unsigned Runtime::default_workers() {
  // May be 0 when the count is unknown, so 0 and 1 both give 2.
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
      // Changes under the same lock as the queue: a notified thread still counts as idle, and its
      // task as queued, until it takes the task. With 1 idle and 1 queued, spawn_blocking
      // therefore starts a thread.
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
