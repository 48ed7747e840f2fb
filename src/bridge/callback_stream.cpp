/*
 * Streams JSON values from a producer off the UI thread to a page callback, one batch in flight at
 * a time. A push queues its value and sends a batch itself only when none is in flight; otherwise
 * the completion of the current batch sends the next. Each completion may also resize later
 * batches by the time taken, and wakes producers waiting for room. The queue's lock guards this
 * state, and sending happens outside it.
 */
#include "bridge/callback_stream.hpp"

#include <algorithm>
#include <utility>

#include "bridge/scripts.hpp"
#include "core/fatal.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {

std::shared_ptr<CallbackStream> CallbackStream::create(std::shared_ptr<host::Window> window,
                                                       std::uint64_t document,
                                                       std::uint64_t callback, BatchLimits limits) {
  return std::shared_ptr<CallbackStream>(
      new CallbackStream(std::move(window), document, callback, limits));
}

CallbackStream::CallbackStream(std::shared_ptr<host::Window> window, std::uint64_t document,
                               std::uint64_t callback, BatchLimits limits)
    : window_(std::move(window)),
      document_(document),
      callback_(callback),
      limits_(limits),
      queue_(limits.first_values) {}

bool CallbackStream::push(std::string json) {
  CHECK(!window_->host().on_ui_thread(), "callback stream: a push on the UI thread may wait on it");
  std::vector<std::string> batch;
  {
    auto queue = queue_.lock();
    // With nothing in flight no completion would come to wake the producer, so it goes ahead even
    // without room.
    queue.wait(room_, [&] { return queue->gone || !queue->in_flight || has_room(*queue); });
    if (queue->gone) return false;
    queue->bytes += json.size();
    queue->values.push_back(std::move(json));
    if (queue->in_flight) return true;
    batch = take_batch(*queue);
  }
  send(std::move(batch));
  return true;
}

// While one batch is in flight the producer may fill the next and one more, so it is never idle
// while the page takes the next.
bool CallbackStream::has_room(const Queue& queue) const {
  return queue.values.size() < 2 * queue.batch_values && queue.bytes < 2 * limits_.max_bytes;
}

std::vector<std::string> CallbackStream::take_batch(Queue& queue) const {
  std::vector<std::string> batch;
  std::size_t bytes = 0;
  // The first value is taken whatever its size, so one larger than the byte limit travels alone
  // instead of blocking the queue.
  while (!queue.values.empty() && batch.size() < queue.batch_values &&
         (batch.empty() || bytes + queue.values.front().size() <= limits_.max_bytes)) {
    bytes += queue.values.front().size();
    batch.push_back(std::move(queue.values.front()));
    queue.values.pop_front();
  }
  queue.bytes -= bytes;
  // Set under the same lock that took the batch, so no other push can send a second one alongside
  // it.
  queue.in_flight = true;
  queue.in_flight_values = batch.size();
  queue.in_flight_full = batch.size() == queue.batch_values || !queue.values.empty();
  queue.sent_at = std::chrono::steady_clock::now();
  return batch;
}

void CallbackStream::send(std::vector<std::string> batch) {
  // The callback holds the stream, which therefore outlives its producer's reference while a batch
  // is pending.
  window_->call_then(reply_batch_call(callback_, batch), document_,
                     [self = shared_from_this()](bool ran) { self->evaluated(ran); });
}

void CallbackStream::evaluated(bool ran) {
  std::vector<std::string> batch;
  {
    const auto queue = queue_.lock();
    if (!ran) {
      queue->gone = true;
      queue->values.clear();
      queue->bytes = 0;
    }
    // At least one microsecond, as the time is a divisor below.
    const auto took = std::max(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - queue->sent_at),
                               std::chrono::microseconds(1));
    // A fast batch that was not full says little about capacity: one value in half the aim would
    // cut the size to 2. A full batch of 100 that took twice the aim gives 50, within the limits.
    if (queue->in_flight_full || took > limits_.aim) {
      const double fitting = static_cast<double>(limits_.aim.count()) *
                             static_cast<double>(queue->in_flight_values) /
                             static_cast<double>(took.count());
      queue->batch_values =
          static_cast<std::size_t>(std::clamp(fitting, static_cast<double>(limits_.min_values),
                                              static_cast<double>(limits_.max_values)));
    }
    if (queue->gone || queue->values.empty()) {
      queue->in_flight = false;
    } else {
      batch = take_batch(*queue);
    }
  }
  // Also wakes producers when the page is gone, so that their push returns false.
  room_.notify_all();
  if (!batch.empty()) send(std::move(batch));
}

}  // namespace tarvuno::bridge
