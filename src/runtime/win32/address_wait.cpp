/*
 * Parks and wakes threads through the Windows calls that wait on a memory address.
 */
#include "runtime/address_wait.hpp"

#include <windows.h>

namespace tarvuno::runtime::detail {

void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
  // WaitOnAddress compares raw bytes, so the atomic must be exactly as large as its value.
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &old, sizeof old, INFINITE);
}

void wake_all(std::atomic<std::uint32_t>& word) {
  WakeByAddressAll(&word);
}

}  // namespace tarvuno::runtime::detail
