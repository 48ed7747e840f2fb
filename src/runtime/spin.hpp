#pragma once

#include <thread>

namespace tarvuno::runtime::detail {

// Busy-wait rounds before a waiting thread parks. A handoff to a peer running on another core
// takes well under that; a peer that is not running costs the waiter about a tenth of a
// millisecond of spinning before it sleeps.
inline constexpr int spin_rounds = 2000;
inline constexpr int yield_every = 64;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#else
  std::this_thread::yield();
#endif
}

// Spins until `ready()` holds or the rounds run out; returns whether it holds. Every few rounds
// the thread offers its processor, so a peer waiting for a processor of its own (one core, or
// all cores busy) gets to run instead of watching the spinner burn the time it needs.
template <class Ready>
bool spin_until(Ready&& ready) {
  for (int round = 1; round <= spin_rounds; ++round) {
    if (ready()) return true;
    if (round % yield_every == 0) {
      std::this_thread::yield();
    } else {
      cpu_relax();
    }
  }
  return ready();
}

}  // namespace tarvuno::runtime::detail
