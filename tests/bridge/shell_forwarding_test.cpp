// The message each child event becomes for the page: any line, any bytes, as valid JSON.
#include "bridge/modules/shell_children.hpp"

#include <gtest/gtest.h>

#include "core/json_decode.hpp"

namespace tarvuno::bridge::shell {
namespace {

using json::Json;

// Parsing the message back compares its content, so the tests do not depend on which escapes the
// writer picks. Text that does not parse yields null, which makes the caller's comparison fail
// too.
Json parsed(const process::ChildEvent& event) {
  const std::string text = child_event_message(event);
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Json();
}

TEST(ShellForwarding, LinesOfAnyTextArriveAsTheyWere) {
  // Line ends belong to the payload, and an empty line still makes a message. E2 80 A8 and E2 80
  // A9 are U+2028 and U+2029, which older JavaScript engines treat as line ends inside string
  // literals; the last bytes of that entry are a character beyond U+FFFF.
  const std::string lines[] = {
      "line 1\n",
      "",
      "quote \" backslash \\ slash / done\r\n",
      std::string("nul \0 unit \x1f del \x7f bell \a\b\f\t\v", 26),
      "\xC3\xA9t\xC3\xA9 \xE2\x80\xA8 \xE2\x80\xA9 \xF0\x9F\x98\x80",
      "</script><!-- ' ` ${x}",
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(parsed(process::Stdout{line}), (Json{{"event", "Stdout"}, {"payload", line}}))
        << line;
    EXPECT_EQ(parsed(process::Stderr{line}), (Json{{"event", "Stderr"}, {"payload", line}}));
  }
  // Bytes that are not UTF-8 never reach the page as they are.
  EXPECT_EQ(parsed(process::Stdout{"a\xFF"
                                   "b"}),
            (Json{{"event", "Stdout"},
                  {"payload",
                   "a\xEF\xBF\xBD"
                   "b"}}));
}

// These compare the exact text, so the order of the keys counts as well. Whichever of `code` and
// `signal` is absent is written as null, not left out.
TEST(ShellForwarding, ErrorsAndTerminations) {
  EXPECT_EQ(
      child_event_message(process::ErrorEvent{"invalid utf-8 sequence of 1 bytes from index 0"}),
      R"({"event":"Error","payload":"invalid utf-8 sequence of 1 bytes from index 0"})");
  EXPECT_EQ(child_event_message(process::Terminated{.code = -2, .signal = std::nullopt}),
            R"({"event":"Terminated","payload":{"code":-2,"signal":null}})");
  EXPECT_EQ(child_event_message(process::Terminated{.code = std::nullopt, .signal = 9}),
            R"({"event":"Terminated","payload":{"code":null,"signal":9}})");
}

}  // namespace
}  // namespace tarvuno::bridge::shell
