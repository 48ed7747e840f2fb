#pragma once

#include <filesystem>
#include <set>

#include "core/guarded.hpp"

namespace tarvuno::bridge {

// The files pages were handed by the user (dropped on a window): each dropped file, and the
// direct entries of each dropped directory.
class FileAccessScope {
 public:
  // Adds a file, or a directory without its subdirectories.
  void allow(const std::filesystem::path& path);
  bool allows(const std::filesystem::path& path) const;

 private:
  struct Allowed {
    std::set<std::filesystem::path> files;
    std::set<std::filesystem::path> directories;
  };
  Guarded<Allowed> allowed_;
};

}  // namespace tarvuno::bridge
