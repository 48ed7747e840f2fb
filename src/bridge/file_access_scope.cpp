/*
 * Stores allowed paths in normalised form and answers queries by looking up the normalised path
 * and its parent.
 */
#include "bridge/file_access_scope.hpp"

namespace tarvuno::bridge {

void FileAccessScope::allow(const std::filesystem::path& path) {
  std::error_code error;
  // The error code overload does not throw on a path that cannot be examined; such a path is
  // recorded as a file.
  const bool directory = std::filesystem::is_directory(path, error);
  auto normal = path.lexically_normal();
  auto allowed = allowed_.lock();
  (directory ? allowed->directories : allowed->files).insert(std::move(normal));
}

bool FileAccessScope::allows(const std::filesystem::path& path) const {
  const auto normal = path.lexically_normal();
  auto allowed = allowed_.lock();
  // With directory `/a` allowed, `/a/b` matches through its parent, but `/a/b/c` has parent `/a/b`
  // and does not.
  return allowed->files.contains(normal) || allowed->directories.contains(normal) ||
         allowed->directories.contains(normal.parent_path());
}

}  // namespace tarvuno::bridge
