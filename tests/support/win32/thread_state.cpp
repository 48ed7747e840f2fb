#include <windows.h>

#include <tlhelp32.h>

#include <thread>

#include "support/thread_state.hpp"

namespace tarvuno::test_support {
namespace {

// The processor time the thread has used so far, in 100 ns units.
bool processor_time(HANDLE thread, ULONGLONG& used) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return false;
  const auto value = [](FILETIME time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  used = value(kernel) + value(user);
  return true;
}

}  // namespace

std::uint64_t current_thread_id() {
  return GetCurrentThreadId();
}

// Windows tells no wait state the way /proc does; a thread that takes no processor time over a
// few looks, while it is still running, is at rest in a wait.
bool wait_until_parked(std::uint64_t id, std::chrono::milliseconds timeout) {
  HANDLE thread =
      OpenThread(THREAD_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (thread == nullptr) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  ULONGLONG last = 0;
  int still = 0;
  bool parked = false;
  while (!parked && std::chrono::steady_clock::now() < deadline &&
         WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
    ULONGLONG used = 0;
    if (!processor_time(thread, used)) break;
    still = used == last ? still + 1 : 0;
    last = used;
    parked = still >= 5;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  CloseHandle(thread);
  return parked;
}

std::size_t thread_count() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  std::size_t count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

}  // namespace tarvuno::test_support
