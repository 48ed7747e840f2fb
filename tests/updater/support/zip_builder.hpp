#pragma once

#include <string>
#include <vector>

namespace tarvuno::updater::testing {

struct ZipEntry {
  enum class Type { File, Symlink };
  enum class Compression { Deflated, Stored };
  std::string name;  // raw bytes, stored as they are; a trailing "/" makes a directory
  std::string content;
  Type type = Type::File;
  Compression compression = Compression::Deflated;
};

// A ZIP archive holding `entries` in order, written by libzip.
std::string make_zip(const std::vector<ZipEntry>& entries);
// How each entry of an archive is compressed, in order: "stored", "deflated" or "other".
std::vector<std::string> compression_methods(const std::string& archive);

}  // namespace tarvuno::updater::testing
