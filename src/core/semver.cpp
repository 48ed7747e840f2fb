/*
 * Reads semantic versions from text, writes them back and puts them in order. Parsing moves one
 * cursor from left to right over three numbers, an optional part after '-' and an optional part
 * after '+'; the first step that fails ends it through TRY with its message. Ordering goes by the
 * numbers, then the pre-release lists and last the build lists, so versions that differ only in
 * build metadata still rank apart.
 */
#include "core/semver.hpp"

#include <algorithm>
#include <limits>

namespace tarvuno {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_digit);
}

// Holds only a view, so the text must outlive the parser. A step that succeeds leaves the cursor
// just behind what it accepted.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Version> version() {
    if (text_.empty()) return fail("empty string, expected a semver version");
    Version parsed;
    parsed.major = TRY(number("major version number"));
    TRY(separator("major version number", "minor version number"));
    parsed.minor = TRY(number("minor version number"));
    TRY(separator("minor version number", "patch version number"));
    parsed.patch = TRY(number("patch version number"));

    if (at_end()) return parsed;
    if (peek() == '-') {
      ++pos_;
      parsed.pre = TRY(identifiers("pre-release identifier", false));
    }
    // The order of the two parts is fixed: in "1.0.0+a-b" the '-' belongs to the build metadata,
    // since it is an identifier character.
    if (!at_end() && peek() == '+') {
      ++pos_;
      parsed.build = TRY(identifiers("build metadata", true));
    }
    if (!at_end()) {
      return fail("unexpected character " + quoted_char() + " after " +
                  (parsed.pre.empty() && parsed.build.empty() ? "patch version number"
                   : parsed.build.empty()                     ? "pre-release identifier"
                                                              : "build metadata"));
    }
    return parsed;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // The character at the cursor in quotes, keeping a multi-byte UTF-8 sequence whole.
  std::string quoted_char() const {
    const auto lead = static_cast<unsigned char>(text_[pos_]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return "'" + std::string(text_.substr(pos_, length)) + "'";
  }

  Result<std::uint64_t> number(std::string_view what) {
    if (at_end()) return fail("unexpected end of input while parsing " + std::string(what));
    if (!is_digit(peek())) {
      return fail("unexpected character " + quoted_char() + " while parsing " + std::string(what));
    }
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    while (!at_end() && is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      // Tested before the multiplication, so the value cannot wrap: after 1844674407370955161 a
      // digit 5 still fits and a 6 is refused.
      if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
        return fail("value of " + std::string(what) + " exceeds u64::MAX");
      }
      value = value * 10 + digit;
      ++pos_;
    }
    // A lone "0" passes, "01" does not.
    if (pos_ - start > 1 && text_[start] == '0') {
      return fail("invalid leading zero in " + std::string(what));
    }
    return value;
  }

  Result<void> separator(std::string_view after, std::string_view next) {
    if (at_end()) return fail("unexpected end of input while parsing " + std::string(next));
    if (peek() != '.') {
      return fail("unexpected character " + quoted_char() + " after " + std::string(after));
    }
    ++pos_;
    return {};
  }

  // Reads segments separated by dots and leaves the first character that fits neither for
  // version() to judge: "rc.1+5" gives "rc" and "1" and stops at '+'.
  Result<std::vector<std::string>> identifiers(std::string_view what, bool leading_zeros_allowed) {
    std::vector<std::string> parts;
    while (true) {
      const std::size_t start = pos_;
      while (!at_end() && is_identifier_char(peek())) ++pos_;
      const std::string_view part = text_.substr(start, pos_ - start);
      if (part.empty()) {
        // A segment is called empty at the end of the text or before '.' or '+', as in "a..b"; any
        // other character is named in the message.
        if (!at_end() && peek() != '.' && peek() != '+') {
          return fail("unexpected character " + quoted_char() + " while parsing " +
                      std::string(what));
        }
        return fail("empty identifier segment in " + std::string(what));
      }
      // Concerns all-digit segments alone: "01" is refused in a pre-release, while "0" and "01a"
      // pass.
      if (!leading_zeros_allowed && part.size() > 1 && part[0] == '0' && all_digits(part)) {
        return fail("invalid leading zero in " + std::string(what));
      }
      parts.emplace_back(part);
      if (at_end() || peek() != '.') return parts;
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Compares by byte value, so "B" comes before "a".
std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  const int order = a.compare(b);
  return order < 0   ? std::strong_ordering::less
         : order > 0 ? std::strong_ordering::greater
                     : std::strong_ordering::equal;
}

// Two all-digit identifiers: by value, then (for build metadata) by written length.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto significant = [](std::string_view text) {
    const auto first = text.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
  };
  const std::string_view a_value = significant(a);
  const std::string_view b_value = significant(b);
  // Without leading zeros the longer number is the larger one, so numbers of any length compare
  // without conversion: "10" is above "9".
  if (auto order = a_value.size() <=> b_value.size(); order != 0) return order;
  if (auto order = compare_text(a_value, b_value); order != 0) return order;
  // Equal values end here: "1" ranks below "01".
  return a.size() <=> b.size();
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const bool a_numeric = all_digits(a[i]);
    const bool b_numeric = all_digits(b[i]);
    std::strong_ordering order = std::strong_ordering::equal;
    if (a_numeric && b_numeric) {
      order = compare_numeric(a[i], b[i]);
    } else if (a_numeric != b_numeric) {
      // A numeric identifier ranks below one with other characters: "1" comes before "alpha".
      order = a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = compare_text(a[i], b[i]);
    }
    if (order != 0) return order;
  }
  // When all shared segments are equal the shorter list comes first: "alpha" before "alpha.1".
  return a.size() <=> b.size();
}

// An empty list adds nothing, not even the lead; "rc" and "1" with '-' give "-rc.1".
void append_identifiers(std::string& text, char lead, const std::vector<std::string>& parts) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    text += i == 0 ? lead : '.';
    text += parts[i];
  }
}

}  // namespace

Result<Version> Version::parse(std::string_view text) {
  return Parser(text).version();
}

std::string Version::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  append_identifiers(text, '-', pre);
  append_identifiers(text, '+', build);
  return text;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto order = a.major <=> b.major; order != 0) return order;
  if (auto order = a.minor <=> b.minor; order != 0) return order;
  if (auto order = a.patch <=> b.patch; order != 0) return order;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) {
    // Decided here because compare_identifiers would rank the empty list lowest.
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto order = compare_identifiers(a.pre, b.pre); order != 0) return order;
  return compare_identifiers(a.build, b.build);
}

}  // namespace tarvuno
