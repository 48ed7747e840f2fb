#include "runtime/address_wait.hpp"

namespace tarvuno::runtime::detail {

// The standard library waits on a futex here.
void wait_while_equal(const std::atomic<std::uint32_t>& word, std::uint32_t old) {
  word.wait(old, std::memory_order_acquire);
}

void wake_all(std::atomic<std::uint32_t>& word) {
  word.notify_all();
}

}  // namespace tarvuno::runtime::detail
