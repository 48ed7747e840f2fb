// Values for one page callback: at once when the page is idle, batched while it is busy, in
// order, bounded, sized by how fast the page runs them, and only for the document that asked.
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
  return host::page_call_script(reply_batch_call(kCallback, values));
}

// Limits whose batch size never changes.
BatchLimits fixed(std::size_t values, std::size_t bytes = std::size_t{1} << 20) {
  return {.first_values = values, .min_values = values, .max_values = values, .max_bytes = bytes};
}

class CallbackStreamTest : public ::testing::Test {
 protected:
  CallbackStreamTest() : page_(shell_.native("main")) {
    shell_.on_ui([&] { page_.hold_evaluations(); });
  }

  void open(BatchLimits limits) {
    stream_ = CallbackStream::create(shell_.window("main"), 1, kCallback, limits);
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

  // Pushes `values` on a thread of its own, counting those handed over.
  void produce(std::vector<std::string> values, bool all_taken = true) {
    producer_ = std::thread([this, all_taken, values = std::move(values)] {
      for (const std::string& value : values) {
        const bool taken = stream_->push(value);
        EXPECT_TRUE(taken || !all_taken);
        ++pushed_;
      }
    });
  }
  // Waits until the producer has had `count` values taken, and checks it gets no further.
  void producer_waits_at(int count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pushed_ < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pushed_, count);
  }

  ~CallbackStreamTest() override {
    if (producer_.joinable()) producer_.join();
  }

  TestShell shell_{{"main"}};
  RecordingWindow& page_;
  std::shared_ptr<CallbackStream> stream_;
  std::thread producer_;
  std::atomic<int> pushed_ = 0;
};

TEST_F(CallbackStreamTest, ALoneValueGoesOutAtOnceAndWhatQueuesMeanwhileGoesOutTogether) {
  open({});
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

TEST_F(CallbackStreamTest, AProducerAheadOfThePageWaitsOnceTwoBatchesAreQueued) {
  open(fixed(4));
  produce(numbers(1, 10));
  // One value in flight, two batches behind it: the tenth must wait.
  producer_waits_at(9);
  page_runs_what_it_has();
  producer_.join();
  page_runs_what_it_has();
  page_runs_what_it_has();
  EXPECT_EQ(scripts(),
            (std::vector{batch({"1"}), batch(numbers(2, 5)), batch(numbers(6, 9)), batch({"10"})}));
}

TEST_F(CallbackStreamTest, BytesBoundABatchAndTheQueueToo) {
  const std::string value(40, '7');
  open(fixed(100, 100));
  produce(std::vector<std::string>(7, value));
  // At most two values of 40 bytes in a batch of 100, four in the queue behind the first.
  producer_waits_at(6);
  page_runs_what_it_has();
  producer_.join();
  page_runs_what_it_has();
  page_runs_what_it_has();
  EXPECT_EQ(scripts(), (std::vector{batch({value}), batch({value, value}), batch({value, value}),
                                    batch({value, value})}));
}

TEST_F(CallbackStreamTest, FullBatchesTheyRunQuicklyGrowAtOnceToTheMost) {
  // However quick the page, a batch that was not full says nothing of how many it could take.
  open({.first_values = 2, .min_values = 1, .max_values = 8, .aim = std::chrono::hours(1)});
  produce(numbers(1, 19));
  producer_waits_at(5);  // the first value alone, then two batches of two
  page_runs_what_it_has();
  producer_waits_at(7);  // the lone first batch was not full: still two
  page_runs_what_it_has();
  producer_waits_at(19);  // eight, the most, after one full batch: all four queued go
  page_runs_what_it_has();
  page_runs_what_it_has();
  EXPECT_EQ(scripts(), (std::vector{batch({"1"}), batch(numbers(2, 3)), batch(numbers(4, 7)),
                                    batch(numbers(8, 15)), batch(numbers(16, 19))}));
}

// How many values from `first` on the batch `script` holds; 0 when it is no such batch.
int values_from(const std::string& script, int first) {
  for (int count = 1; count <= 1000; ++count) {
    if (script == batch(numbers(first, first + count - 1))) return count;
  }
  return 0;
}

TEST_F(CallbackStreamTest, ABatchThePageRunsSlowlySizesTheNextByItsTimePerValue) {
  constexpr auto kAim = 30ms;
  const BatchLimits limits{.first_values = 100, .min_values = 5, .max_values = 100, .aim = kAim};
  open(limits);
  produce(numbers(1, 201));
  producer_waits_at(201);
  // The lone first value was held while the queue filled, so the next batch's size depends on
  // how long that took; each batch after it is sized by the one before.
  using Clock = std::chrono::steady_clock;
  const auto fitting = [&](int values, Clock::duration took) {
    const double fit = static_cast<double>(kAim.count()) * values /
                       std::chrono::duration<double, std::milli>(took).count();
    return std::clamp(static_cast<int>(fit), 5, 100);
  };
  int first = 2;
  auto sent = Clock::now();  // no later than the batch in flight went out
  page_runs_what_it_has();
  for (const auto pause : {100ms, 2000ms}) {
    std::this_thread::sleep_for(pause);
    const int values = values_from(scripts().back(), first);
    ASSERT_GT(values, 0);
    const auto running = Clock::now();
    page_runs_what_it_has();  // the batch of `values` took `pause` or a little more
    const auto took = Clock::now() - sent;
    sent = running;
    const int next = values_from(scripts().back(), first + values);
    EXPECT_LE(next, fitting(values, pause)) << values << " in " << pause.count() << " ms";
    EXPECT_GE(next, fitting(values, took)) << values << " in " << pause.count() << " ms";
    first += values;
  }
}

TEST_F(CallbackStreamTest, ANewDocumentHearsNothingAndTheProducerIsToldSo) {
  open({});
  ASSERT_TRUE(stream_->push("1"));
  ASSERT_TRUE(stream_->push("2"));
  shell_.on_ui([&] { page_.set_url("http://localhost:9990/reloaded"); });
  page_runs_what_it_has();
  EXPECT_FALSE(stream_->push("3"));
  EXPECT_EQ(scripts(), std::vector{batch({"1"})});
}

TEST_F(CallbackStreamTest, AWaitingProducerIsLetGoWhenTheDocumentGoes) {
  open(fixed(4));
  produce(numbers(1, 10), false);
  producer_waits_at(9);
  shell_.on_ui([&] { page_.set_url("http://localhost:9990/reloaded"); });
  page_runs_what_it_has();
  producer_.join();
  EXPECT_FALSE(stream_->push("after"));
  EXPECT_EQ(scripts(), std::vector{batch({"1"})});
}

}  // namespace
}  // namespace tarvuno::bridge
