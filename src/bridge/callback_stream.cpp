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
      batch_values_(limits.first_values) {}

bool CallbackStream::push(std::string json) {
  CHECK(!window_->host().on_ui_thread(), "callback stream: a push on the UI thread may wait on it");
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return gone_ || !in_flight_ || has_room(); });
  if (gone_) return false;
  queued_bytes_ += json.size();
  queued_.push_back(std::move(json));
  if (in_flight_) return true;
  std::vector<std::string> batch = take_batch();
  lock.unlock();
  send(std::move(batch));
  return true;
}

// While one batch is in flight the producer may fill the next and one more, so it is never idle
// while the page takes the next.
bool CallbackStream::has_room() const {
  return queued_.size() < 2 * batch_values_ && queued_bytes_ < 2 * limits_.max_bytes;
}

std::vector<std::string> CallbackStream::take_batch() {
  std::vector<std::string> batch;
  std::size_t bytes = 0;
  while (!queued_.empty() && batch.size() < batch_values_ &&
         (batch.empty() || bytes + queued_.front().size() <= limits_.max_bytes)) {
    bytes += queued_.front().size();
    batch.push_back(std::move(queued_.front()));
    queued_.pop_front();
  }
  queued_bytes_ -= bytes;
  in_flight_ = true;
  in_flight_values_ = batch.size();
  in_flight_full_ = batch.size() == batch_values_ || !queued_.empty();
  sent_at_ = std::chrono::steady_clock::now();
  return batch;
}

void CallbackStream::send(std::vector<std::string> batch) {
  window_->call_then(reply_batch_call(callback_, batch), document_,
                     [self = shared_from_this()](bool ran) { self->evaluated(ran); });
}

void CallbackStream::evaluated(bool ran) {
  std::unique_lock lock(mutex_);
  if (!ran) {
    gone_ = true;
    queued_.clear();
    queued_bytes_ = 0;
  }
  const auto took = std::max(std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - sent_at_),
                             std::chrono::microseconds(1));
  if (in_flight_full_ || took > limits_.aim) {
    const double per_value = static_cast<double>(took.count()) / in_flight_values_;
    const double fitting = static_cast<double>(limits_.aim.count()) / per_value;
    batch_values_ = static_cast<std::size_t>(std::clamp(
        fitting, static_cast<double>(limits_.min_values), static_cast<double>(limits_.max_values)));
  }
  if (gone_ || queued_.empty()) {
    in_flight_ = false;
    lock.unlock();
    room_.notify_all();
    return;
  }
  std::vector<std::string> batch = take_batch();
  lock.unlock();
  room_.notify_all();
  send(std::move(batch));
}

}  // namespace tarvuno::bridge
