#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"

namespace tarvuno::runtime {
namespace {

using namespace std::chrono_literals;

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
      if (++done == 1000) sender->send(1000);
    });
  }
  EXPECT_EQ(rx.recv(), 1000);
  release.set_value();
}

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
    started.get_future().wait();
    for (int i = 0; i < 100; ++i) runtime.spawn([&] { ++ran; });
  }
  EXPECT_EQ(ran, 1);
}

TEST(Channel, SenderBlocksWhileFullAndSeesTheReceiverGo) {
  auto [tx, rx] = channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  std::atomic<bool> second_sent = false;
  std::thread sender([&, tx = tx]() mutable {
    second_sent = tx.send(2);
  });
  sleep(20ms);
  EXPECT_FALSE(second_sent);
  EXPECT_EQ(rx.recv(), 1);
  sender.join();
  EXPECT_TRUE(second_sent);
  EXPECT_EQ(rx.recv(), 2);

  std::thread blocked([tx = tx]() mutable {
    tx.send(3);
    EXPECT_FALSE(tx.send(4));  // the receiver is gone by now
  });
  sleep(20ms);
  { auto dropped = std::move(rx); }
  blocked.join();
  EXPECT_FALSE(tx.receiver_alive());
}

TEST(Channel, EndsWhenEverySenderIsGone) {
  auto [tx, rx] = channel<int>(1);
  std::thread writer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) tx.send(i);
  });
  int count = 0;
  while (auto value = rx.recv()) EXPECT_EQ(*value, count++);
  writer.join();
  EXPECT_EQ(count, 1000);
}

TEST(Oneshot, ReceiverLearnsOfADroppedSender) {
  auto [tx, rx] = oneshot<int>();
  { auto dropped = std::move(tx); }
  EXPECT_EQ(rx.recv(), std::nullopt);
}

}  // namespace
}  // namespace tarvuno::runtime
