#include "core/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace tarvuno {

std::string os_error_text(int code) {
  char buffer[256];
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

Error os_error(int code) {
  return Error(os_error_text(code));
}

Error last_os_error() {
  return os_error(errno);
}

}  // namespace tarvuno
