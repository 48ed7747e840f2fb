// A program the Shell module's tests run as a sidecar (`bin/recording_sidecar`, beside the test).
// Each start appends one line to the file RECORDING_SIDECAR_LOG names: its arguments, each
// followed by a blank. It prints nothing and exits with 0.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* log = std::getenv("RECORDING_SIDECAR_LOG");
  if (log == nullptr) return 1;
  std::FILE* file = std::fopen(log, "ab");
  if (file == nullptr) return 2;
  for (int i = 1; i < argc; ++i) std::fprintf(file, "%s ", argv[i]);
  std::fputc('\n', file);
  return std::fclose(file) == 0 ? 0 : 3;
}
