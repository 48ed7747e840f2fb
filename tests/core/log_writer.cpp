// Logs COUNT entries "<tag> <n> xxx…" into FOLDER, rotating at ROTATE_AT bytes, each entry
// written on its own: one of the launches that log into one folder at once.
#include <cstdlib>
#include <string>

#include "core/log.hpp"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  using namespace tarvuno;
  log::Logger logger(log::Settings{
      .folder = argv[1], .rotate_at = std::strtoull(argv[4], nullptr, 10), .kept = 16});
  const std::string tag = argv[2];
  const int count = std::atoi(argv[3]);
  for (int n = 0; n < count; ++n) {
    logger.write(log::Level::Info, tag + " " + std::to_string(n) + " " + std::string(80, 'x'));
    if (!logger.flush(std::chrono::seconds(10))) return 3;
  }
  return 0;
}
