// Seam: the contract only; each system's wait on an address is in its folder (linux/, win32/).
#pragma once

#include <atomic>
#include <cstdint>

namespace tarvuno::runtime::detail {

// Parks the calling thread while `word` still holds `old`; it may also return spuriously.
// `std::atomic::wait` is not used for this: where the standard library has no futex (mingw-w64
// with GCC 12), its wait checks the value and then blocks on a condition variable that the
// notifying side signals without taking the mutex, so a wake-up between the two is lost and
// the waiter sleeps forever.
void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t old);
// Wakes every thread parked on `word`.
void wake_all(std::atomic<std::uint32_t>& word);

}  // namespace tarvuno::runtime::detail
