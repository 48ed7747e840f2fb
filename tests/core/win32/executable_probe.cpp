// Prints the shell's idea of its own executable path, as UTF-8.
#include <cstdio>

#include "core/executable_path.hpp"

int main() {
  const auto& path = tarvuno::current_executable();
  if (!path) {
    std::fprintf(stderr, "%s\n", path.error().message.c_str());
    return 1;
  }
  const std::u8string text = path->u8string();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
