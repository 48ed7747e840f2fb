#include "text/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>
#include <memory>

namespace tarvuno::text {
namespace {

struct CompileContextFree {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// PCRE2 wants a pointer even for an empty text, which a default string_view lacks.
PCRE2_SPTR units_of(std::string_view text) {
  static constexpr char kEmpty[] = "";
  return reinterpret_cast<PCRE2_SPTR>(text.data() != nullptr ? text.data() : kEmpty);
}

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

// A compiled pattern is read-only while matching, so threads share it; each search brings its
// own match data.
struct Regex::Compiled {
  pcre2_code* code;

  explicit Compiled(pcre2_code* c) : code(c) {}
  ~Compiled() { pcre2_code_free(code); }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
};

Regex::Regex(std::string source, std::shared_ptr<const Compiled> compiled)
    : source_(std::move(source)), compiled_(std::move(compiled)) {}

Result<Regex> Regex::compile(std::string_view pattern) {
  // Only a line feed ends a line, so `.` matches CR, NEL and the Unicode separators.
  const std::unique_ptr<pcre2_compile_context, CompileContextFree> context(
      pcre2_compile_context_create(nullptr));
  if (!context || pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF) != 0) {
    return fail("cannot compile regular expression `" + std::string(pattern) + "`: out of memory");
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  // `$` is the end of the text alone: a pattern that checks a whole argument then checks every
  // byte of it, a final line feed included. `(?m)` still makes it the end of each line.
  constexpr std::uint32_t kOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;
  pcre2_code* code =
      pcre2_compile(units_of(pattern), pattern.size(), kOptions, &error, &offset, context.get());
  if (code == nullptr) {
    return fail("invalid regular expression `" + std::string(pattern) + "`: " + error_text(error) +
                " at offset " + std::to_string(offset));
  }
  return Regex(std::string(pattern), std::make_shared<const Compiled>(code));
}

bool Regex::search(std::string_view text) const {
  // One pair is enough: only whether there is a match matters.
  const std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create(1, nullptr));
  if (!data) return false;
  // The subject is checked for valid UTF-8; invalid text, like any other matching error, is no
  // match.
  const int result =
      pcre2_match(compiled_->code, units_of(text), text.size(), 0, 0, data.get(), nullptr);
  return result >= 0;
}

}  // namespace tarvuno::text
