// RFC 3339 date-times as the release document carries them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/fatal.hpp"
#include "text/encoding.hpp"
#include "updater/rfc3339.hpp"

using namespace tarvuno;
using namespace tarvuno::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parsed = DateTime::parse_rfc3339(input);
  // The input can be any bytes, yet the message about it must be UTF-8.
  if (!parsed) {
    CHECK(text::is_utf8(parsed.error().message), "a date error is not UTF-8");
    return 0;
  }
  // Second 60 is let through for leap seconds, and the offset must stay strictly within one day
  // either way.
  CHECK(parsed->month >= 1 && parsed->month <= 12 && parsed->day >= 1 && parsed->day <= 31 &&
            parsed->hour <= 23 && parsed->minute <= 59 && parsed->second <= 60 &&
            parsed->nanosecond < 1'000'000'000 && std::abs(parsed->offset_seconds) < 24 * 3600,
        "a date-time field out of range");
  CHECK(text::is_utf8(parsed->to_display_text()), "the display text is not UTF-8");

  // The same instant written out in full reads back to the same fields.
  const int offset = std::abs(parsed->offset_seconds);
  char canonical[64];
  // The sign comes from the offset and the digits from its absolute value: -19800 seconds gives
  // '-', 19800 / 3600 = 5 and 19800 / 60 % 60 = 30, so "-05:30", while zero prints as "+00:00".
  // With a four-digit year the text is 35 characters, well within the buffer.
  std::snprintf(canonical, sizeof canonical, "%04d-%02d-%02dT%02d:%02d:%02d.%09u%c%02d:%02d",
                parsed->year, parsed->month, parsed->day, parsed->hour, parsed->minute,
                parsed->second, static_cast<unsigned>(parsed->nanosecond),
                parsed->offset_seconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
  const auto reread = DateTime::parse_rfc3339(canonical);
  CHECK(reread && *reread == *parsed, "a date-time does not read back");
  return 0;
}
