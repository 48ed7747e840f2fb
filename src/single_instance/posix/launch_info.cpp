/*
 * Reads the working directory into a buffer that doubles while it is too small, from 256 to 512
 * and on.
 */
#include "single_instance/posix/launch_info.hpp"

#include <unistd.h>

#include <cerrno>

#include "text/encoding.hpp"

namespace tarvuno::single_instance::posix {

std::string current_directory() {
  std::string path(256, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
  // Drops the unused zeros after the terminator that getcwd wrote.
  path.resize(path.find('\0'));
  return text::is_utf8(path) ? path : std::string();
}

}  // namespace tarvuno::single_instance::posix
