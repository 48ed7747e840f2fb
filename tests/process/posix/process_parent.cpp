// A parent for the runner's tests: starts the program named by its arguments from a thread
// that ends right after, prints the child's pid, then the child's first output line (or
// "ended" if the child ended first), and then waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <thread>
#include <variant>

#include "process/runner.hpp"

int main(int argc, char** argv) {
  using namespace tarvuno::process;
  if (argc < 2) return 2;
  Invocation command = Invocation::of(argv[1]);
  command.args.assign(argv + 2, argv + argc);

  std::optional<tarvuno::Result<Started>> started;
  std::thread([&] { started = start(command); }).join();
  if (!*started) {
    std::fprintf(stderr, "%s\n", (*started).error().message.c_str());
    return 1;
  }
  std::printf("%u\n", (*started)->child.pid());
  std::fflush(stdout);

  const std::optional<ChildEvent> first = (*started)->events.recv();
  const Stdout* line = first ? std::get_if<Stdout>(&*first) : nullptr;
  std::fputs(line != nullptr ? line->line.c_str() : "ended\n", stdout);
  std::fflush(stdout);
  for (;;) ::pause();
}
