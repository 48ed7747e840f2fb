/*
 * Cuts the library's bracketed tag off an exception message; a text without a complete tag comes
 * back whole.
 */
#include "bridge/json_error.hpp"

#include <string_view>

namespace tarvuno::bridge {

std::string json_error_text(const json::Json::exception& error) {
  std::string_view text = error.what();
  if (const auto end = text.find("] "); text.starts_with("[json.exception.") && end != text.npos) {
    // The 2 covers the closing bracket and the space.
    text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace tarvuno::bridge
