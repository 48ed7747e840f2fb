/*
 * Exercises the thread pool, the threads for blocking tasks, the sequences that run on them, and
 * the bounded and one-shot channels that carry values between threads. Many cases work alike: a
 * task captures the sending end of a one-shot, the test thread waits on the receiving end, and its
 * return proves the task ran. Tasks that have to stay blocked wait on a shared future, which the
 * test completes once it has looked at the rest. Channel cases that need a blocked sender start it
 * through a helper that returns only after the thread has parked.
 */
#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/sequence.hpp"
#include "support/thread_state.hpp"

namespace tarvuno::runtime {
namespace {

using namespace std::chrono_literals;

// The hundred blocking tasks wait until the end of the test. If they took pool workers, both would
// be stuck and the thousand short tasks would never finish.
TEST(Runtime, BlockingTasksNeverStarveThePool) {
  Runtime runtime(2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  for (int i = 0; i < 100; ++i) runtime.spawn_blocking([released] { released.wait(); });

  std::atomic<int> done = 0;
  auto [tx, rx] = oneshot<int>();
  auto sender = std::make_shared<OneshotSender<int>>(std::move(tx));
  for (int i = 0; i < 1000; ++i) {
    runtime.spawn([&done, sender] {
      // The atomic increment returns 1000 to exactly one task, so the shared sender sends once.
      if (++done == 1000) sender->send(1000);
    });
  }
  EXPECT_EQ(rx.recv(), 1000);
  release.set_value();
}

// The scope ends while the first task still sleeps. A count of 1 shows both halves: the destructor
// waited for the running task, and the 100 queued behind it were dropped.
TEST(Runtime, ShutdownJoinsWithoutRunningQueuedTasks) {
  std::atomic<int> ran = 0;
  {
    Runtime runtime(1);
    std::promise<void> started;
    runtime.spawn([&] {
      started.set_value();
      sleep(50ms);
      ++ran;
    });
    // Without this wait the destructor could begin while the first task is itself still queued,
    // and the count could be 0.
    started.get_future().wait();
    for (int i = 0; i < 100; ++i) runtime.spawn([&] { ++ran; });
  }
  EXPECT_EQ(ran, 1);
}

// Eight threads spawn 5000 tasks each, 40000 in all, and every tenth goes to the blocking threads,
// so both ways in are used concurrently.
TEST(Runtime, RunsEveryTaskOnceUnderConcurrentSpawning) {
  static constexpr int spawners = 8;
  static constexpr int tasks_each = 5000;
  std::atomic<int> ran = 0;
  auto [tx, rx] = oneshot<int>();
  auto done = std::make_shared<OneshotSender<int>>(std::move(tx));
  Runtime runtime(4);
  std::vector<std::thread> threads;
  for (int spawner = 0; spawner < spawners; ++spawner) {
    threads.emplace_back([&, done] {
      for (int task = 0; task < tasks_each; ++task) {
        const auto run = [&ran, done] {
          if (++ran == spawners * tasks_each) done->send(ran);
        };
        if (task % 10 == 0) {
          runtime.spawn_blocking(run);
        } else {
          runtime.spawn(run);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // With the test's own reference gone, the sender lives only in tasks. Should one be lost, the
  // sender is destroyed with the last closure and recv() returns nothing instead of waiting
  // forever.
  done.reset();
  EXPECT_EQ(rx.recv(), spawners * tasks_each);
}

TEST(Runtime, BlockingTasksAllRunAtOnce) {
  // Each task waits for all the others: a capped set of blocking threads would never finish.
  constexpr int tasks = 32;
  Runtime runtime(1);
  // 33 parties: the 32 tasks and the test thread.
  std::barrier meeting(tasks + 1);
  for (int i = 0; i < tasks; ++i) runtime.spawn_blocking([&] { meeting.arrive_and_wait(); });
  meeting.arrive_and_wait();
}

TEST(Runtime, StartsAWorkerOnlyForATaskNoIdleWorkerTakesAndNoMoreThanItsSize) {
  // ThreadSanitizer starts a thread of its own with the process's first new thread; one started
  // and joined first puts it into the count before the runtime's.
  std::thread([] {}).join();
  const std::size_t before = test_support::thread_count();
  Runtime runtime(3);
  // Creating the runtime starts no thread; workers come with the tasks.
  EXPECT_EQ(test_support::thread_count(), before);

  // Tasks one after another, each spawned once the last one's worker is back at rest, share it.
  for (int i = 0; i < 5; ++i) {
    auto [tx, rx] = oneshot<std::uint64_t>();
    runtime.spawn([tx = std::move(tx)]() mutable { tx.send(test_support::current_thread_id()); });
    const auto worker = rx.recv();
    ASSERT_TRUE(worker);
    // A worker that has sent its id may not be idle yet. Spawning before it parks could start a
    // second worker and raise the count to before + 2.
    ASSERT_TRUE(test_support::wait_until_parked(*worker));
  }
  EXPECT_EQ(test_support::thread_count(), before + 1);

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran = 0;
  // All 50 tasks wait, so none frees its worker: the idle one takes a task, two more workers are
  // started, and the other 47 tasks stay queued.
  for (int i = 0; i < 50; ++i) {
    runtime.spawn([&ran, released] {
      released.wait();
      ++ran;
    });
  }
  EXPECT_EQ(test_support::thread_count(), before + 3);
  release.set_value();
  auto [tx, rx] = oneshot<int>();
  // This task may start while the last of the 50 are between their wait and their increment, so it
  // yields until the count is complete.
  runtime.spawn([&ran, tx = std::move(tx)]() mutable {
    while (ran < 50) std::this_thread::yield();
    tx.send(ran);
  });
  EXPECT_EQ(rx.recv(), 50);
}

// With a pool of one, the 7 arrives only if the exception left the runtime able to run the next
// task.
TEST(Runtime, AThrowingTaskEndsAlone) {
  Runtime runtime(1);
  runtime.spawn([] { throw std::runtime_error("boom"); });
  auto [tx, rx] = oneshot<int>();
  auto sender = std::make_shared<OneshotSender<int>>(std::move(tx));
  runtime.spawn([sender] { sender->send(7); });
  EXPECT_EQ(rx.recv(), 7);
}

TEST(Runtime, ShutdownWaitsForRunningTasksAndReleasesQueuedOnes) {
  auto captured = std::make_shared<int>(0);
  std::atomic<bool> blocking_finished = false;
  {
    Runtime runtime(1);
    std::promise<void> pool_busy;
    std::promise<void> blocking_busy;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    runtime.spawn([&, released] {
      pool_busy.set_value();
      released.wait();
    });
    runtime.spawn_blocking([&, released] {
      blocking_busy.set_value();
      released.wait();
      // Keeps the blocking task running after the destructor has begun, so the flag is set in time
      // only if shutdown waits for it.
      sleep(20ms);
      blocking_finished = true;
    });
    pool_busy.get_future().wait();
    blocking_busy.get_future().wait();
    // Each queued closure holds a reference to the shared int. Whether a task runs or is dropped,
    // its closure must be destroyed by the end of shutdown for the count to return to 1.
    for (int i = 0; i < 100; ++i) runtime.spawn([captured] { ++*captured; });
    release.set_value();
  }
  EXPECT_TRUE(blocking_finished);
  EXPECT_EQ(captured.use_count(), 1);
}

TEST(Sequence, RunsItsTasksOneAtATimeInTheOrderPostedAndAThrowingOneEndsAlone) {
  constexpr int tasks = 2000;
  Runtime runtime(2);
  auto sequence = Sequence::create(runtime);
  std::atomic<int> running = 0;
  // Neither this counter nor the vector below is atomic or locked: the tasks rely on the sequence
  // to run them one after another, each seeing what the last one wrote.
  int overlapped = 0;
  std::vector<int> ran;
  for (int i = 0; i < tasks; ++i) {
    sequence->post([&, i] {
      if (running++ != 0) ++overlapped;
      ran.push_back(i);
      if (i % 100 == 0) sleep(1ms);
      // Lowered before the throw, or the task at 1000 would leave the count raised and every later
      // task would be counted as overlapping.
      --running;
      if (i == tasks / 2) throw std::runtime_error("boom");
    });
  }
  auto [tx, rx] = oneshot<int>();
  // Posted last, so its value arrives after all 2000 tasks have ended.
  sequence->post([tx = std::move(tx)]() mutable { tx.send(1); });
  ASSERT_EQ(rx.recv(), 1);
  EXPECT_EQ(overlapped, 0);
  ASSERT_EQ(ran.size(), std::size_t{tasks});
  for (int i = 0; i < tasks; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(Sequence, AWaitingTaskHoldsUpOnlyItsOwnSequence) {
  // One pool worker: if the waiting task held it, the other sequence could not run and the first
  // recv() would not return.
  Runtime runtime(1);
  auto held = Sequence::create(runtime);
  auto other = Sequence::create(runtime);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> behind_ran = false;
  held->post([released] { released.wait(); });
  held->post([&] { behind_ran = true; });
  auto [tx, rx] = oneshot<int>();
  other->post([tx = std::move(tx)]() mutable { tx.send(2); });
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_FALSE(behind_ran);
  release.set_value();
  auto [done_tx, done_rx] = oneshot<bool>();
  // Runs behind the task that sets the flag, so it must read true.
  held->post([&, done_tx = std::move(done_tx)]() mutable { done_tx.send(behind_ran); });
  EXPECT_EQ(done_rx.recv(), true);
}

// Runs `body` on a new thread and returns once the thread has parked inside it. The thread's id
// comes through a promise, not an atomic wait: GCC 12's atomic wait can miss its wake-up where
// there is no futex, as with mingw-w64.
template <class Body>
std::thread start_parked(Body body) {
  std::promise<std::uint64_t> started;
  std::future<std::uint64_t> id = started.get_future();
  std::thread thread([&started, body = std::move(body)]() mutable {
    started.set_value(test_support::current_thread_id());
    body();
  });
  // The id arrives once the thread is about to enter the body. EXPECT is used because the ASSERT
  // macros need a function returning void.
  EXPECT_TRUE(test_support::wait_until_parked(id.get())) << "the thread did not block";
  return thread;
}

TEST(Channel, SenderBlocksWhileFullAndSeesTheReceiverGo) {
  auto [tx, rx] = channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  std::atomic<bool> second_sent = false;
  // The single slot already holds 1, so this send cannot finish until the receiver takes it.
  std::thread sender = start_parked([&, tx = tx]() mutable { second_sent = tx.send(2); });
  EXPECT_FALSE(second_sent);
  EXPECT_EQ(rx.recv(), 1);
  sender.join();
  EXPECT_TRUE(second_sent);
  EXPECT_EQ(rx.recv(), 2);

  ASSERT_TRUE(tx.send(3));
  // Starts as true, so that the false checked below can only come from send().
  std::atomic<bool> fourth_sent = true;
  std::thread blocked = start_parked([&, tx = tx]() mutable { fourth_sent = tx.send(4); });
  { auto dropped = std::move(rx); }
  blocked.join();
  EXPECT_FALSE(fourth_sent);
  EXPECT_FALSE(tx.receiver_alive());
}

TEST(Channel, EndsWhenEverySenderIsGone) {
  auto [tx, rx] = channel<int>(1);
  // The only sender moves into the thread's closure and is destroyed with it. That ends the loop
  // below, after the values still in the channel have been received.
  std::thread writer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) tx.send(i);
  });
  int count = 0;
  while (auto value = rx.recv()) EXPECT_EQ(*value, count++);
  writer.join();
  EXPECT_EQ(count, 1000);
}

TEST(Channel, EveryValueOfManySendersArrivesInEachSendersOrder) {
  constexpr int senders = 3;
  constexpr int values_each = 100000;
  for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}}) {
    auto [tx, rx] = channel<std::pair<int, int>>(capacity);
    std::vector<std::thread> threads;
    for (int sender = 0; sender < senders; ++sender) {
      // Each thread sends through its own copy. The original is dropped after the loop, since a
      // sender left alive here would keep the last recv() waiting.
      threads.emplace_back([sender, tx = tx]() mutable {
        for (int value = 0; value < values_each; ++value) ASSERT_TRUE(tx.send({sender, value}));
      });
    }
    { auto original = std::move(tx); }
    // Holds the value due next from each sender. Values of different senders may mix freely, but a
    // lost, repeated or swapped one breaks its own sender's count.
    std::vector<int> next(senders, 0);
    int received = 0;
    while (auto value = rx.recv()) {
      ASSERT_EQ(value->second, next[value->first]++);
      ++received;
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(received, senders * values_each);
  }
}

TEST(Channel, DroppingTheReceiverReleasesBlockedSendersAndUnreceivedValues) {
  auto [tx, rx] = channel<std::shared_ptr<int>>(1);
  auto value = std::make_shared<int>(1);
  ASSERT_TRUE(tx.send(value));
  std::atomic<int> refused = 0;
  std::vector<std::thread> blocked;
  // One waits for room, the others for their turn to send.
  for (int i = 0; i < 3; ++i) {
    blocked.push_back(start_parked([&, tx = tx, value = std::make_shared<int>(2)]() mutable {
      if (!tx.send(std::move(value))) ++refused;
    }));
  }
  { auto dropped = std::move(rx); }
  for (std::thread& thread : blocked) thread.join();
  EXPECT_EQ(refused, 3);
  // The value left in the channel held a second reference, which must go with the receiver.
  EXPECT_EQ(value.use_count(), 1);
}

// A sender destroyed without sending ends the wait with an empty optional.
TEST(Oneshot, ReceiverLearnsOfADroppedSender) {
  auto [tx, rx] = oneshot<int>();
  { auto dropped = std::move(tx); }
  EXPECT_EQ(rx.recv(), std::nullopt);
}

}  // namespace
}  // namespace tarvuno::runtime
