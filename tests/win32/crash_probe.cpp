// Crashes with an access violation; with the argument "parent", starts itself as a child that
// crashes and prints the child's exit code in hexadecimal, as a Windows parent sees it.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/executable_path.hpp"
#include "support/win32/child_process.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "parent") != 0) {
    std::puts("crashing");
    std::fflush(stdout);
    int* volatile target = nullptr;
    *target = 1;
    return 0;
  }
  const auto& self = tarvuno::current_executable();
  if (!self) return 2;
  tarvuno::test_host::ChildProcess child(self->string(), {});
  const auto code = child.wait(std::chrono::seconds(60));
  if (!code) {
    std::puts("the crashing child did not end");
    return 1;
  }
  std::printf("child exit code %lx\n", static_cast<unsigned long>(*code));
  return 0;
}
