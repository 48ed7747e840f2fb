#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvuno::host {
class Window;
}

namespace tarvuno::bridge {

// How big one evaluation of a callback stream may grow. Each batch the page runs whole, or too
// slowly, sizes the next by the time it took per value, so that the next takes about `aim`: a
// batch grows past the fixed cost every evaluation has while the page keeps up, and shrinks at
// once when the page's callback is slow, so the page still gets to its own work between
// batches.
struct BatchLimits {
  std::size_t first_values = 1024;
  std::size_t min_values = 64;
  std::size_t max_values = 65536;
  std::size_t max_bytes = std::size_t{1} << 20;
  std::chrono::microseconds aim{8000};
};

// Calls one page callback with a sequence of values, in order, without one evaluation per
// value: a value pushed while no evaluation is in flight goes out at once, and what is pushed
// while one is in flight goes out together in the next one (reply_batch_call), as soon as the
// page has run the previous. Only the document that asked hears the values; once it is gone,
// every later value is dropped.
class CallbackStream : public std::enable_shared_from_this<CallbackStream> {
 public:
  static std::shared_ptr<CallbackStream> create(std::shared_ptr<host::Window> window,
                                                std::uint64_t document, std::uint64_t callback,
                                                BatchLimits limits = {});

  CallbackStream(const CallbackStream&) = delete;
  CallbackStream& operator=(const CallbackStream&) = delete;

  // Hands one value (compact JSON text) to the page. Waits while two batches' worth are queued,
  // which slows the producer rather than piling its output up in memory. False, with the value
  // dropped, once the page can no longer hear it. One producer at a time; never on the UI
  // thread, where waiting for the page would wait on itself.
  bool push(std::string json);

 private:
  CallbackStream(std::shared_ptr<host::Window> window, std::uint64_t document,
                 std::uint64_t callback, BatchLimits limits);

  bool has_room() const;
  // The next batch off the queue, under the lock: as many values as the batch limit allows.
  std::vector<std::string> take_batch();
  // Evaluates one batch; the page's answer takes the next.
  void send(std::vector<std::string> batch);
  void evaluated(bool ran);

  const std::shared_ptr<host::Window> window_;
  const std::uint64_t document_;
  const std::uint64_t callback_;
  const BatchLimits limits_;

  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<std::string> queued_;
  std::size_t queued_bytes_ = 0;
  std::size_t batch_values_;
  bool in_flight_ = false;
  std::size_t in_flight_values_ = 0;
  bool in_flight_full_ = false;  // the batch in flight was as big as allowed
  std::chrono::steady_clock::time_point sent_at_;
  bool gone_ = false;
};

}  // namespace tarvuno::bridge
