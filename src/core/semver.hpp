#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvuno {

// A semantic version: major.minor.patch with optional "-pre.release" and "+build.metadata"
// identifiers. Parsing is strict: no leading "v", no blanks, no leading zeros in numbers.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;

  static Result<Version> parse(std::string_view text);

  std::string to_string() const;

  // Total order: numbers, then pre-release precedence, then build metadata (none below any),
  // so that 1.0.1+2 > 1.0.1 and only equal texts compare equal.
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }
};

}  // namespace tarvuno
