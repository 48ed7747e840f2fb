#pragma once

#include <string_view>

namespace tarvuno {

// Stops the process at once with `message` on standard error: for defects of the program, never
// for conditions its input or its environment can bring about.
[[noreturn]] void fatal(std::string_view message);

}  // namespace tarvuno

// Stops the process with `message` unless `condition` holds.
#define CHECK(condition, message)                \
  do {                                           \
    if (!(condition)) ::tarvuno::fatal(message); \
  } while (false)
