#pragma once

#include <string>
#include <vector>

namespace tarvuno::updater::testing {

struct ZipEntry {
  enum class Type { File, Symlink };
  std::string name;  // raw bytes, stored as they are; a trailing "/" makes a directory
  std::string content;
  Type type = Type::File;
};

// A ZIP archive holding `entries` in order, written by libzip.
std::string make_zip(const std::vector<ZipEntry>& entries);

}  // namespace tarvuno::updater::testing
