// Seam: declarations only; what the system tells about its threads is linux/'s or win32/'s.
#pragma once

// What the system says about a thread of this process, for tests that must know that a thread
// has come to rest inside a blocking call rather than guess it with a sleep.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tarvuno::test_support {

// The calling thread's identifier as the system knows it; never 0.
std::uint64_t current_thread_id();

// Waits until the thread `id` sleeps in the kernel waiting to be woken by another thread (a
// futex wait: a contended lock, a condition or an atomic wait). False once `timeout` has passed
// or the thread has ended.
bool wait_until_parked(std::uint64_t id,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// How many threads this process has now.
std::size_t thread_count();

}  // namespace tarvuno::test_support
