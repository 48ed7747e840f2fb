#include "bridge/callback_stream.hpp"

#include <utility>

#include "bridge/scripts.hpp"
#include "core/fatal.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {

std::shared_ptr<CallbackStream> CallbackStream::create(std::shared_ptr<host::Window> window,
                                                       std::uint64_t document,
                                                       std::uint64_t callback) {
  return std::shared_ptr<CallbackStream>(new CallbackStream(std::move(window), document, callback));
}

CallbackStream::CallbackStream(std::shared_ptr<host::Window> window, std::uint64_t document,
                               std::uint64_t callback)
    : window_(std::move(window)), document_(document), callback_(callback) {}

bool CallbackStream::push(std::string json) {
  CHECK(!window_->host().on_ui_thread(), "callback stream: a push on the UI thread may wait on it");
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] {
    return gone_ || !in_flight_ ||
           (queued_.size() < kMaxQueuedValues && queued_bytes_ < kMaxQueuedBytes);
  });
  if (gone_) return false;
  queued_bytes_ += json.size();
  queued_.push_back(std::move(json));
  if (in_flight_) return true;
  in_flight_ = true;
  std::vector<std::string> batch = std::exchange(queued_, {});
  queued_bytes_ = 0;
  lock.unlock();
  send(std::move(batch));
  return true;
}

void CallbackStream::send(std::vector<std::string> batch) {
  window_->eval_then(reply_batch_script(callback_, batch), document_,
                     [self = shared_from_this()](bool ran) { self->evaluated(ran); });
}

void CallbackStream::evaluated(bool ran) {
  std::unique_lock lock(mutex_);
  if (!ran) {
    gone_ = true;
    queued_.clear();
    queued_bytes_ = 0;
  }
  if (gone_ || queued_.empty()) {
    in_flight_ = false;
    lock.unlock();
    room_.notify_all();
    return;
  }
  std::vector<std::string> batch = std::exchange(queued_, {});
  queued_bytes_ = 0;
  lock.unlock();
  room_.notify_all();
  send(std::move(batch));
}

}  // namespace tarvuno::bridge
