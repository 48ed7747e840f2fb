#include "bridge/file_access_scope.hpp"

namespace tarvuno::bridge {

void FileAccessScope::allow(const std::filesystem::path& path) {
  std::error_code error;
  const bool directory = std::filesystem::is_directory(path, error);
  const auto normal = path.lexically_normal();
  std::lock_guard lock(mutex_);
  if (directory) {
    directories_.insert(normal);
  } else {
    files_.insert(normal);
  }
}

bool FileAccessScope::allows(const std::filesystem::path& path) const {
  const auto normal = path.lexically_normal();
  std::lock_guard lock(mutex_);
  return files_.contains(normal) || directories_.contains(normal) ||
         directories_.contains(normal.parent_path());
}

}  // namespace tarvuno::bridge
