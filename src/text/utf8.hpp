#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvuno::text {

// Where UTF-8 input first goes wrong. `error_len` is the length of the invalid sequence
// (1 to 3), or 0 when the input ends inside a sequence that could still have been valid.
struct Utf8Fault {
  std::size_t valid_up_to;
  std::size_t error_len;
};

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

// Reads the code point that starts at `at` (which must be below text.size()) and moves `at` past
// it. A malformed or cut-off sequence gives nullopt and moves `at` past its maximal invalid
// subpart, so a loop over a text ends after at most text.size() steps.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at);

// Replaces every maximal invalid subpart with one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// `text` with every NUL replaced by U+FFFD: for a text that goes on as a C string, which would
// end at its first NUL.
std::string nul_replaced(std::string_view text);

}  // namespace tarvuno::text
