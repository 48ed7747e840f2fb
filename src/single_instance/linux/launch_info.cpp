/*
 * Recovers this process's argument list from the NUL-terminated strings Linux shows in
 * /proc/self/cmdline.
 */
#include "single_instance/posix/launch_info.hpp"

#include <fstream>
#include <iterator>

namespace tarvuno::single_instance::posix {

Result<std::vector<std::string>> command_line_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  if (!file) return fail("cannot read /proc/self/cmdline");
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  std::vector<std::string> args;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\0', start);
    // Two NULs in a row give an empty argument, which is kept. Without a last NUL, substr stops at
    // the end of the bytes.
    args.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

}  // namespace tarvuno::single_instance::posix
