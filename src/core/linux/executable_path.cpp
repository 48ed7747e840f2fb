#include "core/executable_path.hpp"

#include <system_error>

#include "core/os_error.hpp"

namespace tarvuno {

namespace {

Result<std::filesystem::path> read_current_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(os_error(error.value()));
  return path;
}

// Read during static initialisation, so a later rename or deletion of the file cannot change it.
const Result<std::filesystem::path> startup_executable = read_current_executable();

}  // namespace

const Result<std::filesystem::path>& current_executable() {
  return startup_executable;
}

}  // namespace tarvuno
