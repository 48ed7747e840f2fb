#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::updater {

// A calendar date and time of day with its UTC offset, as read from an RFC 3339 date-time.
struct DateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint32_t nanosecond = 0;
  int offset_seconds = 0;  // east of UTC

  // "2026-12-20T10:11:12.5+01:00", "…Z"; "t", "z" and "-00:00" are accepted as RFC 3339 allows.
  static Result<DateTime> parse_rfc3339(std::string_view text);

  // Date, time of day and offset separated by single blanks: "2026-12-20 10:11:12.5 +01:00:00".
  // The fraction keeps its significant digits, at least one; the offset always has a sign.
  std::string to_display_text() const;

  bool operator==(const DateTime&) const = default;
};

}  // namespace tarvuno::updater
