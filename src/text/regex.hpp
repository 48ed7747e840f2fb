#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::text {

// A compiled regular expression with Perl-like syntax over UTF-8: `\w` is any Unicode word
// character (a letter or number of any script, or `_`), `.` is any one code point but a line
// feed, `$` is the end of the text (not the place before a final line feed), matching is
// case-sensitive. Safe to share between threads.
class Regex {
 public:
  static Result<Regex> compile(std::string_view pattern);

  // Whether the pattern matches anywhere in `text` (patterns anchor themselves with ^). Text that
  // is not valid UTF-8 never matches.
  bool search(std::string_view text) const;

  const std::string& source() const { return source_; }

 private:
  struct Compiled;
  Regex(std::string source, std::shared_ptr<const Compiled> compiled);

  std::string source_;
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace tarvuno::text
