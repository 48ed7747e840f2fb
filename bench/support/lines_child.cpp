// Writes the given number of short lines to standard output as fast as stdio allows.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 0;
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  for (long line = 0; line < count; ++line) std::printf("line %ld\n", line);
  return 0;
}
