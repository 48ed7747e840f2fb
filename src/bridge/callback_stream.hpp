#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/guarded.hpp"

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
  // The values waiting for the page and the state of the batch in flight.
  struct Queue {
    explicit Queue(std::size_t first_batch_values) : batch_values(first_batch_values) {}

    std::deque<std::string> values;
    std::size_t bytes = 0;
    std::size_t batch_values;
    bool in_flight = false;
    std::size_t in_flight_values = 0;
    bool in_flight_full = false;  // the batch in flight was as big as allowed
    std::chrono::steady_clock::time_point sent_at;
    bool gone = false;
  };

  CallbackStream(std::shared_ptr<host::Window> window, std::uint64_t document,
                 std::uint64_t callback, BatchLimits limits);

  bool has_room(const Queue& queue) const;
  // The next batch off the queue: as many values as the batch limit allows.
  std::vector<std::string> take_batch(Queue& queue) const;
  // Evaluates one batch; the page's answer takes the next.
  void send(std::vector<std::string> batch);
  void evaluated(bool ran);

  const std::shared_ptr<host::Window> window_;
  const std::uint64_t document_;
  const std::uint64_t callback_;
  const BatchLimits limits_;

  Guarded<Queue> queue_;
  std::condition_variable room_;
};

}  // namespace tarvuno::bridge
