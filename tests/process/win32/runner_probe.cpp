// Starts the test child through the runner as the shell starts its backend, prints the child's
// process id and then, by its first argument:
//   hold     waits until it is ended from outside
//   exit     ends normally
//   release  lets its children go on running, then ends normally
#include <windows.h>

#include <cstdio>
#include <string_view>

#include "process/runner.hpp"

int main(int argc, char** argv) {
  using namespace tarvuno;
  if (argc != 3) return 2;
  const std::string_view mode = argv[1];
  process::Invocation command = process::Invocation::of(argv[2]);
  command.args = {"sleep-ms", "60000"};
  Result<process::Started> started = process::start(command);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  std::printf("%u\n", started->child.pid());
  std::fflush(stdout);
  if (mode == "hold") Sleep(INFINITE);
  if (mode == "release") process::release_children();
  return 0;
}
