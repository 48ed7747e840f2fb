// Values for one page callback: at once when the page is idle, batched while it is busy, in
// order, bounded, and only for the document that asked.
#include "bridge/callback_stream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "bridge/scripts.hpp"
#include "test_shell.hpp"

namespace tarvuno::bridge {
namespace {

using namespace std::chrono_literals;
using testing::RecordingWindow;
using testing::TestShell;

constexpr std::uint64_t kCallback = 42;

std::vector<std::string> numbers(int from, int to) {
  std::vector<std::string> values;
  for (int i = from; i <= to; ++i) values.push_back(std::to_string(i));
  return values;
}

std::string batch(const std::vector<std::string>& values) {
  return reply_batch_script(kCallback, values);
}

class CallbackStreamTest : public ::testing::Test {
 protected:
  CallbackStreamTest() : page_(shell_.native("main")) {
    shell_.on_ui([&] { page_.hold_evaluations(); });
    stream_ = CallbackStream::create(shell_.window("main"), 1, kCallback);
  }

  std::vector<std::string> scripts() {
    shell_.on_ui([] {});
    return page_.scripts();
  }
  // The page runs the evaluations in flight; the next ones they start reach it.
  void page_runs_what_it_has() {
    shell_.on_ui([&] { page_.finish_held(); });
    shell_.on_ui([] {});
  }

  TestShell shell_{{"main"}};
  RecordingWindow& page_;
  std::shared_ptr<CallbackStream> stream_;
};

TEST_F(CallbackStreamTest, ALoneValueGoesOutAtOnceAndWhatQueuesMeanwhileGoesOutTogether) {
  ASSERT_TRUE(stream_->push("1"));
  EXPECT_EQ(scripts(), std::vector{batch({"1"})});

  for (const std::string& value : numbers(2, 5)) ASSERT_TRUE(stream_->push(value));
  EXPECT_EQ(scripts().size(), 1u) << "nothing more while the page is busy";

  page_runs_what_it_has();
  EXPECT_EQ(scripts(), (std::vector{batch({"1"}), batch(numbers(2, 5))}));

  page_runs_what_it_has();
  ASSERT_TRUE(stream_->push("6"));
  EXPECT_EQ(scripts().back(), batch({"6"})) << "an idle page gets the next value at once";
}

TEST_F(CallbackStreamTest, AProducerAheadOfThePageWaitsOnceABatchIsFull) {
  const int total = 1 + static_cast<int>(CallbackStream::kMaxQueuedValues) + 1;
  std::atomic<int> pushed = 0;
  std::thread producer([&] {
    for (const std::string& value : numbers(1, total)) {
      EXPECT_TRUE(stream_->push(value));
      ++pushed;
    }
  });
  // The first value is in flight and a full batch waits behind it: the last push must wait.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (pushed < total - 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pushed, total - 1);

  page_runs_what_it_has();
  producer.join();
  page_runs_what_it_has();
  EXPECT_EQ(scripts(), (std::vector{batch({"1"}), batch(numbers(2, total - 1)),
                                    batch({std::to_string(total)})}));
}

TEST_F(CallbackStreamTest, BigValuesAlsoFillABatch) {
  const std::string big = "\"" + std::string(CallbackStream::kMaxQueuedBytes / 4, 'x') + "\"";
  ASSERT_TRUE(stream_->push("0"));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(stream_->push(big));
  std::promise<void> fifth;
  std::thread producer([&] {
    EXPECT_TRUE(stream_->push(big));
    fifth.set_value();
  });
  EXPECT_EQ(fifth.get_future().wait_for(50ms), std::future_status::timeout);
  page_runs_what_it_has();
  producer.join();
  EXPECT_EQ(scripts()[1], batch({big, big, big, big}));
}

TEST_F(CallbackStreamTest, ANewDocumentHearsNothingAndTheProducerIsToldSo) {
  ASSERT_TRUE(stream_->push("1"));
  ASSERT_TRUE(stream_->push("2"));
  shell_.on_ui([&] { page_.set_url("http://localhost:9990/reloaded"); });
  page_runs_what_it_has();
  EXPECT_FALSE(stream_->push("3"));
  EXPECT_EQ(scripts(), std::vector{batch({"1"})});
}

TEST_F(CallbackStreamTest, AWaitingProducerIsLetGoWhenTheDocumentGoes) {
  ASSERT_TRUE(stream_->push("0"));
  for (const std::string& value : numbers(1, CallbackStream::kMaxQueuedValues)) {
    ASSERT_TRUE(stream_->push(value));
  }
  std::promise<void> last;
  std::thread producer([&] {
    (void)stream_->push("late");
    last.set_value();
  });
  shell_.on_ui([&] { page_.set_url("http://localhost:9990/reloaded"); });
  page_runs_what_it_has();
  EXPECT_EQ(last.get_future().wait_for(5s), std::future_status::ready);
  producer.join();
  EXPECT_FALSE(stream_->push("after"));
  EXPECT_EQ(scripts(), std::vector{batch({"0"})});
}

}  // namespace
}  // namespace tarvuno::bridge
