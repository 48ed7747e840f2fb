/*
 * Covers reading RFC 3339 texts into a DateTime and writing them back for display. The parsing
 * tests compare the numeric fields or the exact error text, and the display test goes through the
 * parser first, so it relies on both directions.
 */
#include "updater/rfc3339.hpp"

#include <gtest/gtest.h>

namespace tarvuno::updater {
namespace {

TEST(DateTime, ReadsDateTimeOffsetAndFraction) {
  const auto date = DateTime::parse_rfc3339("2026-12-20T10:11:12.5+01:00");
  ASSERT_TRUE(date) << date.error().message;
  // The fraction .5 is held as 500,000,000 nanoseconds and the offset +01:00 as 3600 seconds.
  EXPECT_EQ(*date, (DateTime{2026, 12, 20, 10, 11, 12, 500'000'000, 3600}));
  // Lower-case "t" and "z" are accepted, and of twelve fraction digits the first nine are kept.
  EXPECT_EQ(DateTime::parse_rfc3339("2024-02-29t23:59:59.123456789123z")->nanosecond, 123456789u);
  // The sign covers hours and minutes alike: -(5 * 3600 + 30 * 60) = -19800.
  EXPECT_EQ(DateTime::parse_rfc3339("2020-01-01T00:00:00-05:30")->offset_seconds, -19800);
  EXPECT_EQ(DateTime::parse_rfc3339("2020-01-01T00:00:00-00:00")->offset_seconds, 0);
}

TEST(DateTime, RejectsTextsThatAreNotRfc3339) {
  // Offsets count from 0, so the blank after the ten characters of the date is at offset 10.
  // February 29 fails here for 2025 but passes above for 2024.
  const std::pair<const char*, const char*> cases[] = {
      {"2026-12-20", "unexpected end of input, expected `T`"},
      {"2026-12-20 10:11:12Z", "expected `T` at offset 10"},
      {"2026-13-01T00:00:00Z", "the month is out of range"},
      {"2025-02-29T00:00:00Z", "the day is out of range"},
      {"2026-12-20T24:00:00Z", "the hour is out of range"},
      {"2026-12-20T10:11:12", "unexpected end of input, expected `Z` or a UTC offset"},
      {"2026-12-20T10:11:12.Z", "expected a digit after the decimal point at offset 20"},
      {"2026-12-20T10:11:12+0100", "expected `:` at offset 22"},
      {"26-12-20T10:11:12Z", "expected 4 digits for the year at offset 0"},
      {"2026-12-20T10:11:12Zjunk", "unexpected trailing characters at offset 20"},
  };
  for (const auto& [text, message] : cases) {
    const auto date = DateTime::parse_rfc3339(text);
    ASSERT_FALSE(date) << text;
    EXPECT_EQ(date.error().message, message) << text;
  }
}

TEST(DateTime, DisplayTextSeparatesDateTimeAndOffsetByBlanks) {
  // Trailing zeros of the fraction go, .000120 becoming .00012, but one digit stays when there is
  // no fraction.
  const std::pair<const char*, const char*> cases[] = {
      {"2026-12-20T10:11:12.5+01:00", "2026-12-20 10:11:12.5 +01:00:00"},
      {"2026-01-02T03:04:05Z", "2026-01-02 03:04:05.0 +00:00:00"},
      {"2026-01-02T03:04:05.000120-09:30", "2026-01-02 03:04:05.00012 -09:30:00"},
  };
  for (const auto& [text, display] : cases) {
    EXPECT_EQ(DateTime::parse_rfc3339(text)->to_display_text(), display) << text;
  }
}

}  // namespace
}  // namespace tarvuno::updater
