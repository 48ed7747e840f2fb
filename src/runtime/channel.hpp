#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/address_wait.hpp"
#include "runtime/spin.hpp"

namespace tarvuno::runtime {

namespace detail {

// A ring of slots shared by any number of senders, which take turns under `send_mutex`, and one
// receiver. `word` holds the number of filled slots and two flags; a slot is filled before the
// count goes up and emptied before it goes down, so the count hands each slot from one side to
// the other. A waiting side spins on `word` for a short while, then parks on it. The first slot
// shares the cache line of `word`, so a handoff through a one-slot channel moves a single line
// between the threads.
template <class T>
struct ChannelState {
  static constexpr std::uint32_t receiver_gone = 1u << 31;
  static constexpr std::uint32_t senders_gone = 1u << 30;
  static constexpr std::uint32_t count_mask = senders_gone - 1;

  explicit ChannelState(std::size_t capacity)
      : capacity(capacity < 1 ? 1 : capacity), more_slots(this->capacity - 1) {}

  std::optional<T>& slot(std::size_t index) {
    return index == 0 ? first_slot : more_slots[index - 1];
  }

  // Waits while `blocked(word)` holds and returns the word that ended the wait.
  template <class Blocked>
  std::uint32_t wait_while(Blocked blocked) {
    std::uint32_t current = word.load(std::memory_order_acquire);
    while (blocked(current)) {
      const bool changed = spin_until([&] {
        current = word.load(std::memory_order_acquire);
        return !blocked(current);
      });
      if (!changed) {
        wait_while_equal(word, current);
        current = word.load(std::memory_order_acquire);
      }
    }
    return current;
  }

  alignas(64) std::atomic<std::uint32_t> word = 0;
  std::optional<T> first_slot;
  const std::size_t capacity;
  alignas(64) std::mutex send_mutex;
  std::size_t tail = 0;              // guarded by send_mutex
  alignas(64) std::size_t head = 0;  // the receiver's
  std::vector<std::optional<T>> more_slots;
  std::atomic<std::size_t> senders = 1;
};

}  // namespace detail

template <class T>
class Receiver;

// Sending end of a bounded channel. Copies share the channel; the receiver sees the end of the
// stream once every sender is gone.
template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    state_->senders.fetch_add(1, std::memory_order_relaxed);
  }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Waits while the channel is full. Returns false, dropping the value, once the receiver is gone.
  bool send(T value) {
    using State = detail::ChannelState<T>;
    State& state = *state_;
    std::lock_guard lock(state.send_mutex);
    const std::uint32_t word = state.wait_while([&](std::uint32_t current) {
      return (current & State::receiver_gone) == 0 &&
             (current & State::count_mask) == state.capacity;
    });
    if ((word & State::receiver_gone) != 0) return false;
    state.slot(state.tail).emplace(std::move(value));
    state.tail = (state.tail + 1) % state.capacity;
    state.word.fetch_add(1, std::memory_order_release);
    detail::wake_all(state.word);
    return true;
  }

  bool receiver_alive() const {
    return (state_->word.load(std::memory_order_acquire) &
            detail::ChannelState<T>::receiver_gone) == 0;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(std::size_t capacity);

  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void release() {
    if (!state_) return;
    if (state_->senders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    state_->word.fetch_or(detail::ChannelState<T>::senders_gone, std::memory_order_release);
    detail::wake_all(state_->word);
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// Receiving end of a bounded channel, used from one thread at a time; dropping it makes every
// later send fail at once.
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
    state_->word.fetch_or(detail::ChannelState<T>::receiver_gone, std::memory_order_acq_rel);
    detail::wake_all(state_->word);
    // A sender past its check finishes first; the values nobody will receive go now.
    std::lock_guard lock(state_->send_mutex);
    for (std::size_t index = 0; index < state_->capacity; ++index) state_->slot(index).reset();
  }

  // The next value, or nullopt once the channel is empty and every sender is gone.
  std::optional<T> recv() {
    using State = detail::ChannelState<T>;
    State& state = *state_;
    const std::uint32_t word = state.wait_while([](std::uint32_t current) {
      return (current & State::count_mask) == 0 && (current & State::senders_gone) == 0;
    });
    if ((word & State::count_mask) == 0) return std::nullopt;
    std::optional<T> value = std::move(state.slot(state.head));
    state.slot(state.head).reset();
    state.head = (state.head + 1) % state.capacity;
    state.word.fetch_sub(1, std::memory_order_release);
    detail::wake_all(state.word);
    return value;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> channel(std::size_t capacity);

  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A channel holding up to `capacity` values (at least one).
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tarvuno::runtime
