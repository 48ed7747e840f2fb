#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvuno::updater::testing {

// A fresh directory under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct KeyPair {
  std::filesystem::path public_key;
  std::filesystem::path secret_key;
  std::string public_key_base64;  // the form the configuration holds
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view contents);
std::string base64_encode(std::string_view bytes);

// The build's update key made by cmake/TestKeys.cmake.
KeyPair build_test_key();
// A new key without password, made by the real minisign in `dir`.
KeyPair make_key(const std::filesystem::path& dir, const std::string& name);
// Signs `file` with the real minisign, prehashed or in legacy mode, and returns the Base64 of
// the .sig file, as a release document carries it.
std::string sign_file(const KeyPair& key, const std::filesystem::path& file, bool legacy = false,
                      const std::string& trusted_comment = "timestamp:1 file:package");

}  // namespace tarvuno::updater::testing
