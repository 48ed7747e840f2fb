/*
 * Writes a reply as JavaScript that looks the callback up on `window` by name and calls it with
 * the JSON as its argument. Only the way that argument is written depends on its size.
 */
#include "bridge/reply_script.hpp"

namespace tarvuno::bridge {
namespace {

constexpr std::size_t kLiteralLimit = 10240;
constexpr std::size_t kMaxEscapedLength = (std::size_t{1} << 30) - 2;

}  // namespace

std::string script_argument(std::string_view json) {
  // Text of exactly 10240 bytes stays a literal. The size test comes first, so `front()` is not
  // called on empty text.
  if (json.size() <= kLiteralLimit || (json.front() != '{' && json.front() != '[')) {
    return std::string(json);
  }
  std::string escaped;
  escaped.reserve(json.size() + json.size() / 8);
  for (const char c : json) {
    // The text sits between single quotes: `it's` becomes `it\'s`, and a JSON `\n` becomes `\\n`,
    // which `JSON.parse` then reads.
    if (c == '\\' || c == '\'') escaped += '\\';
    escaped += c;
  }
  if (escaped.size() >= kMaxEscapedLength) return std::string(json);
  return "JSON.parse('" + escaped + "')";
}

std::string reply_script(std::uint64_t callback_id, std::string_view json) {
  const std::string name = "_" + std::to_string(callback_id);
  return "\n    if (window[\"" + name + "\"]) {\n      window[\"" + name + "\"](" +
         script_argument(json) +
         ")\n    } else {\n      console.warn(\"[TARVUNO] Couldn't find callback id " +
         std::to_string(callback_id) +
         " in window. This happens when the page is reloaded while the host is still running an "
         "asynchronous operation.\")\n    }\n  ";
}

}  // namespace tarvuno::bridge
