#include "updater/extraction_directory.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "core/random_bytes.hpp"
#include "updater/file_output.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLength = 6;
// Names are drawn from 62^6 possibilities; this many taken in a row means something other than
// chance keeps the attempt from succeeding.
constexpr int kAttempts = 100;

}  // namespace

Result<std::string> random_directory_name() {
  std::string name = ".tmp";
  // Bytes from 248 up are dropped so that every character is equally likely.
  constexpr std::uint8_t kLimit = 256 - 256 % kAlphabet.size();
  while (name.size() < 4 + kRandomLength) {
    std::array<std::uint8_t, 16> bytes;
    if (auto filled = random_bytes(bytes); !filled) {
      return std::unexpected(io_error(filled.error().message));
    }
    for (const std::uint8_t byte : bytes) {
      if (byte < kLimit && name.size() < 4 + kRandomLength) {
        name += kAlphabet[byte % kAlphabet.size()];
      }
    }
  }
  return name;
}

Result<std::filesystem::path> create_extraction_directory(const std::filesystem::path& parent,
                                                          const DirectoryNames& next_name) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::filesystem::path candidate = parent / TRY(next_name());
    std::error_code code;
    // Creation is atomic and fails on any existing entry, so a `true` means the directory is
    // new and ours; `false` without an error means a directory of that name was there.
    if (std::filesystem::create_directory(candidate, code)) return candidate;
    if (code && code != std::errc::file_exists) return std::unexpected(io_error(describe(code)));
  }
  return std::unexpected(io_error(describe(std::make_error_code(std::errc::file_exists))));
}

}  // namespace tarvuno::updater
