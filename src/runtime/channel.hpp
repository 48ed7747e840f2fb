#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvuno::runtime {

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t capacity) : capacity(capacity) {}

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> items;
  std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class Receiver;

// Sending end of a bounded channel. Copies share the channel; the receiver sees the end of the
// stream once every sender is gone.
template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { retain(); }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Waits while the channel is full. Returns false, dropping the value, once the receiver is gone.
  bool send(T value) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] {
      return !state_->receiver_alive || state_->items.size() < state_->capacity;
    });
    if (!state_->receiver_alive) return false;
    state_->items.push_back(std::move(value));
    state_->changed.notify_all();
    return true;
  }

  bool receiver_alive() const {
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(std::size_t capacity);

  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void retain() {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->changed.notify_all();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// Receiving end of a bounded channel; dropping it makes every later send fail at once.
template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Receiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->items.clear();
    state_->changed.notify_all();
  }

  // The next value, or nullopt once the channel is empty and every sender is gone.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
    if (state_->items.empty()) return std::nullopt;
    T value = std::move(state_->items.front());
    state_->items.pop_front();
    state_->changed.notify_all();
    return value;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(std::size_t capacity);

  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tarvuno::runtime
