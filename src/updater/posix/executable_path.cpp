/*
 * Finds the running program's path by reading Linux's /proc/self/exe link; a failed read becomes
 * an Io update error.
 */
#include "updater/executable_path.hpp"

#include <system_error>

#include "core/os_error.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {

Result<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(io_error(os_error_text(error.value())));
  return path;
}

}  // namespace tarvuno::updater
