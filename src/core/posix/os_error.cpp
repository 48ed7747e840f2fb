#include "core/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace tarvuno {

namespace {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one fills the buffer
// and returns 0.
[[maybe_unused]] const char* error_text(const char* returned, const char*) {
  return returned;
}
[[maybe_unused]] const char* error_text(int returned, const char* buffer) {
  return returned == 0 ? buffer : "Unknown error";
}

}  // namespace

std::string os_error_text(int code) {
  char buffer[256] = {};
  const char* text = error_text(strerror_r(code, buffer, sizeof buffer), buffer);
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

Error os_error(int code) {
  return Error(os_error_text(code));
}

Error last_os_error() {
  return os_error(errno);
}

}  // namespace tarvuno
