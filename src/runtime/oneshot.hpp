/*
 * Hands one value between threads through a state that both ends share. send and close each set
 * `closed` under the mutex and then notify, and recv sleeps until it is set, so a sender that goes
 * away still ends the wait. The state lives until both ends have let go of it.
 */
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvuno::runtime {

namespace detail {

template <class T>
struct OneshotState {
  std::mutex mutex;
  std::condition_variable done;
  // Still empty after `closed` is set if the sender never sent; recv then returns nullopt.
  std::optional<T> value;
  bool closed = false;
};

}  // namespace detail

// Carries exactly one value from one thread to another. The receiver learns when the sender
// went away without sending.
template <class T>
class OneshotSender {
 public:
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&& other) noexcept {
    // The old channel is closed first, or its receiver would wait forever.
    close();
    state_ = std::move(other.state_);
    return *this;
  }
  ~OneshotSender() { close(); }

  void send(T value) {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->value = std::move(value);
      state_->closed = true;
    }
    state_->done.notify_all();
    // With the state gone, a second send or the destructor's close does nothing.
    state_.reset();
  }

 private:
  template <class U>
  friend auto oneshot();

  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->closed = true;
    }
    state_->done.notify_all();
    state_.reset();
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  // The value, or nullopt when the sender was dropped without sending.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    // Checks `closed` before sleeping, so a value sent before this call is not missed.
    state_->done.wait(lock, [&] { return state_->closed; });
    return std::move(state_->value);
  }

 private:
  template <class U>
  friend auto oneshot();

  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state)
      : state_(std::move(state)) {}

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
auto oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return std::pair{OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace tarvuno::runtime
