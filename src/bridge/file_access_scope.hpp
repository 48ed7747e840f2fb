#pragma once

#include <filesystem>
#include <mutex>
#include <set>

namespace tarvuno::bridge {

// The files pages were handed by the user (dropped on a window): each dropped file, and the
// direct entries of each dropped directory.
class FileAccessScope {
 public:
  // Adds a file, or a directory without its subdirectories.
  void allow(const std::filesystem::path& path);
  bool allows(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> files_;
  std::set<std::filesystem::path> directories_;
};

}  // namespace tarvuno::bridge
