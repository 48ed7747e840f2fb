/*
 * Converts between UTF-8 text and filesystem paths by way of char8_t strings, which a path reads
 * and writes as UTF-8 on each platform.
 */
#include "updater/path_text.hpp"

#include <exception>

#include "updater/update_error.hpp"

namespace tarvuno::updater {

std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

Result<std::string> utf8_text(const std::filesystem::path& path) {
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception& failure) {
    // A failed conversion throws; callers get an error value instead.
    return std::unexpected(io_error(failure.what()));
  }
}

}  // namespace tarvuno::updater
