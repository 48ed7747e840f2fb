/*
 * Reports and flushes before aborting, since abort runs no destructors or atexit handlers.
 */
#include "core/fatal.hpp"

#include <chrono>
#include <cstdlib>

#include "core/log.hpp"

namespace tarvuno {

void fatal(std::string_view message) {
  log::report(log::Level::Error, message);
  log::flush(std::chrono::milliseconds(500));
  std::abort();
}

}  // namespace tarvuno
