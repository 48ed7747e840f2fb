#include "single_instance/posix/launch_info.hpp"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "text/encoding.hpp"

namespace tarvuno::single_instance::posix {

std::string current_directory() {
  std::string path(256, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return text::is_utf8(path) ? path : std::string();
}

Result<std::vector<std::string>> command_line_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  if (!file) return fail("cannot read /proc/self/cmdline");
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  std::vector<std::string> args;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\0', start);
    args.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace tarvuno::single_instance::posix
