#include "text/regex.hpp"

#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <mutex>
#include <vector>

namespace tarvuno::text {
namespace {

std::vector<UChar> to_utf16(std::string_view text) {
  // Malformed UTF-8 becomes U+FFFD; a valid text never needs more units than it has bytes.
  std::vector<UChar> units(text.size() + 1);
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  units.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
  return units;
}

}  // namespace

// ICU's matcher holds the text and the match state, so one matcher serves one search at a time.
struct Regex::Compiled {
  URegularExpression* matcher;
  mutable std::mutex mutex;

  explicit Compiled(URegularExpression* m) : matcher(m) {}
  ~Compiled() { uregex_close(matcher); }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
};

Regex::Regex(std::string source, std::shared_ptr<const Compiled> compiled)
    : source_(std::move(source)), compiled_(std::move(compiled)) {}

Result<Regex> Regex::compile(std::string_view pattern) {
  const std::vector<UChar> units = to_utf16(pattern);
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  URegularExpression* matcher = uregex_open(units.data(), static_cast<int32_t>(units.size()),
                                            UREGEX_UNIX_LINES, &where, &status);
  if (U_FAILURE(status)) {
    return fail("invalid regular expression `" + std::string(pattern) +
                "`: " + u_errorName(status) + " at offset " + std::to_string(where.offset));
  }
  return Regex(std::string(pattern), std::make_shared<const Compiled>(matcher));
}

bool Regex::search(std::string_view text) const {
  const std::vector<UChar> units = to_utf16(text);
  std::lock_guard lock(compiled_->mutex);
  UErrorCode status = U_ZERO_ERROR;
  uregex_setText(compiled_->matcher, units.data(), static_cast<int32_t>(units.size()), &status);
  const bool found = U_SUCCESS(status) && uregex_find(compiled_->matcher, 0, &status);
  return found && U_SUCCESS(status);
}

}  // namespace tarvuno::text
