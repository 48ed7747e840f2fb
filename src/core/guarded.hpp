#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tarvuno {

// A value shared between threads that can be reached only while its mutex is held: `lock()`
// gives an accessor that holds the mutex for as long as it lives.
template <class T>
class Guarded {
 public:
  class Locked {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    // Gives the mutex up until `changed` is notified and `ready()` holds; `ready` runs with the
    // mutex held and reads the value through this accessor.
    template <class Ready>
    void wait(std::condition_variable& changed, Ready ready) {
      changed.wait(lock_, std::move(ready));
    }
    // As `wait`, for at most `limit`; whether `ready()` holds at the end.
    template <class Rep, class Period, class Ready>
    bool wait_for(std::condition_variable& changed, std::chrono::duration<Rep, Period> limit,
                  Ready ready) {
      return changed.wait_for(lock_, limit, std::move(ready));
    }

   private:
    friend class Guarded;
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}

    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  class ConstLocked {
   public:
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }

   private:
    friend class Guarded;
    ConstLocked(std::mutex& mutex, const T& value) : lock_(mutex), value_(&value) {}

    std::unique_lock<std::mutex> lock_;
    const T* value_;
  };

  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] Locked lock() { return Locked(mutex_, value_); }
  [[nodiscard]] ConstLocked lock() const { return ConstLocked(mutex_, value_); }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace tarvuno
