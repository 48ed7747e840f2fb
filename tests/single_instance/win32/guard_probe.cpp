// Runs the guard the way the shell does, with the main thread as the UI thread and its message
// loop: prints "first" or "ordinary" once set up, each hand-off as the shell's hand-off line,
// and "released" after its standard input has closed and it released the guard. A second
// launch exits 0 silently; one that the running probe did not answer in time prints
// "not answering" and exits 3. PROBE_IDENTIFIER names the guard's objects (default com.tarvuno);
// PROBE_HANDOFF_DELAY_MS keeps the UI thread busy that long after each hand-off and then prints
// "handled <start> <end>", the system clock (in 100 ns units) when the hand-off came and when
// its handling returned.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "single_instance/guard.hpp"
#include "single_instance/handoff_line.hpp"

namespace {

std::uint64_t now() {
  FILETIME time{};
  GetSystemTimePreciseAsFileTime(&time);
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

}  // namespace

int main() {
  using namespace tarvuno::single_instance;

  const char* identifier = std::getenv("PROBE_IDENTIFIER");
  const char* delay_text = std::getenv("PROBE_HANDOFF_DELAY_MS");
  const auto delay = std::chrono::milliseconds(delay_text ? std::atoi(delay_text) : 0);

  auto guard = claim_instance(
      identifier ? identifier : "com.tarvuno", [](std::function<void()>) { std::abort(); },
      [delay](std::vector<std::string> args, std::string cwd) {
        const std::uint64_t start = now();
        std::fputs(format_handoff_line("Tarvuno", args, cwd).c_str(), stdout);
        std::fflush(stdout);
        if (delay.count() == 0) return;
        std::this_thread::sleep_for(delay);
        std::printf("handled %llu %llu\n", static_cast<unsigned long long>(start),
                    static_cast<unsigned long long>(now()));
        std::fflush(stdout);
      });
  if (!guard) {
    std::fprintf(stderr, "%s\n", guard.error().message.c_str());
    return 1;
  }
  if ((*guard)->role() == Role::handed_over) return 0;
  if ((*guard)->role() == Role::not_answering) {
    std::puts("not answering");
    return 3;
  }

  std::puts((*guard)->role() == Role::first ? "first" : "ordinary");
  std::fflush(stdout);
  // The thread's message queue exists before anyone posts to it.
  MSG message;
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  const DWORD ui_thread = GetCurrentThreadId();
  std::thread([ui_thread] {
    char byte;
    while (std::fread(&byte, 1, 1, stdin) == 1) {
    }
    PostThreadMessageW(ui_thread, WM_QUIT, 0, 0);
  }).detach();
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  (*guard)->release();
  std::puts("released");
  std::fflush(stdout);
  return 0;
}
