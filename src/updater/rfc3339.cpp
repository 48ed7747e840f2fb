/*
 * Parses RFC 3339 date-times strictly and formats them for display. parse_rfc3339 drives a Reader
 * from left to right through the text; each step checks syntax and range, and TRY ends the parse
 * at the first failure. The calls must therefore follow the order of the text, and the day comes
 * after the year and month that limit it.
 */
#include "updater/rfc3339.hpp"

#include <cstdio>

namespace tarvuno::updater {
namespace {

bool is_leap_year(int year) {
  // Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be within 1 to 12, since it indexes the table directly.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// A cursor over the text. pos_ never passes the end, which keeps the unsigned subtraction in
// digits from wrapping, and a failed digits or expect leaves it where it was.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<int> digits(std::size_t count, std::string_view component, int low, int high) {
    if (text_.size() - pos_ < count) {
      return fail("unexpected end of input while reading the " + std::string(component));
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') {
        return fail("expected " + std::to_string(count) + " digits for the " +
                    std::string(component) + " at offset " + std::to_string(pos_));
      }
      value = value * 10 + (c - '0');
    }
    if (value < low || value > high) {
      return fail("the " + std::string(component) + " is out of range");
    }
    pos_ += count;
    return value;
  }

  // Consumes one of `accepted` and returns it.
  Result<char> expect(std::string_view accepted, std::string_view what) {
    if (pos_ >= text_.size()) {
      return fail("unexpected end of input, expected " + std::string(what));
    }
    const char c = text_[pos_];
    if (accepted.find(c) == std::string_view::npos) {
      return fail("expected " + std::string(what) + " at offset " + std::to_string(pos_));
    }
    ++pos_;
    return c;
  }

  bool next_is(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }

  // Digits after the decimal point as nanoseconds; digits beyond the ninth are dropped.
  Result<std::uint32_t> fraction() {
    std::uint32_t nanos = 0;
    std::size_t count = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      // Stopping at nine digits keeps the value below 1,000,000,000, which fits 32 bits; later
      // digits are still consumed so that parsing can go on after them.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
      ++count;
      ++pos_;
    }
    if (count == 0) {
      return fail("expected a digit after the decimal point at offset " + std::to_string(pos_));
    }
    // Scales short fractions up to nanoseconds: ".5" gives 5 with count 1, then eight
    // multiplications make 500000000.
    for (; count < 9; ++count) nanos *= 10;
    return nanos;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<DateTime> DateTime::parse_rfc3339(std::string_view text) {
  Reader in(text);
  DateTime parsed;
  parsed.year = TRY(in.digits(4, "year", 0, 9999));
  TRY(in.expect("-", "`-`"));
  parsed.month = TRY(in.digits(2, "month", 1, 12));
  TRY(in.expect("-", "`-`"));
  // The upper limit follows the month just read, so 2024-02-29 passes and 2023-02-29 is out of
  // range.
  parsed.day = TRY(in.digits(2, "day", 1, days_in_month(parsed.year, parsed.month)));
  TRY(in.expect("Tt", "`T`"));
  parsed.hour = TRY(in.digits(2, "hour", 0, 23));
  TRY(in.expect(":", "`:`"));
  parsed.minute = TRY(in.digits(2, "minute", 0, 59));
  TRY(in.expect(":", "`:`"));
  parsed.second = TRY(in.digits(2, "second", 0, 59));
  if (in.next_is('.')) {
    TRY(in.expect(".", "`.`"));
    parsed.nanosecond = TRY(in.fraction());
  }
  const char sign = TRY(in.expect("Zz+-", "`Z` or a UTC offset"));
  if (sign == '+' || sign == '-') {
    const int hours = TRY(in.digits(2, "offset hour", 0, 23));
    TRY(in.expect(":", "`:`"));
    const int minutes = TRY(in.digits(2, "offset minute", 0, 59));
    // "-05:30" gives (18000 + 1800) * -1 = -19800; with `Z` the offset keeps its default of 0.
    parsed.offset_seconds = (hours * 3600 + minutes * 60) * (sign == '-' ? -1 : 1);
  }
  if (!in.at_end()) {
    return fail("unexpected trailing characters at offset " + std::to_string(in.position()));
  }
  return parsed;
}

std::string DateTime::to_display_text() const {
  std::uint32_t fraction = nanosecond;
  int width = 9;
  // Each trailing zero dropped also narrows the field, so leading zeros survive the print:
  // 50000000 becomes 5 with width 2, shown as ".05". The lower limit on width ends the loop for
  // zero, shown as ".0".
  while (width > 1 && fraction % 10 == 0) {
    fraction /= 10;
    --width;
  }
  // The split works on the magnitude, with the sign printed separately: -19800 becomes 5, 30 and
  // 0, shown as "-05:30:00".
  const int offset = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%0*u %c%02d:%02d:%02d", year,
                month, day, hour, minute, second, width, static_cast<unsigned>(fraction),
                offset_seconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60, offset % 60);
  return text;
}

}  // namespace tarvuno::updater
