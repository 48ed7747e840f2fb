/*
 * Checks how the raw bytes of one output line become an event: strict UTF-8 or an error event when
 * no encoding is given, lenient decoding when one is. The rows call line_event directly, so no
 * child process is involved.
 */
#include "process/child_output.hpp"

#include <gtest/gtest.h>

namespace tarvuno::process {
namespace {

using namespace std::string_literals;

// The label must be one that for_label knows, because the result is dereferenced unchecked.
text::Encoding encoding(std::string_view label) {
  return *text::Encoding::for_label(label);
}

TEST(LineEvent, DropsTheBomOfTheChosenEncodingOnEveryLine) {
  struct Case {
    const char* name;
    std::optional<text::Encoding> encoding;
    std::string line;
    ChildEvent event;
  };
  // The UTF-16 rows need the s suffix: a plain literal would end at its first NUL. In the
  // windows-1252 row each of the three bytes is a character of its own, so three bytes become six
  // in UTF-8.
  const Case cases[] = {
      {"strict", std::nullopt, "caf\xC3\xA9\n", Stdout{"caf\xC3\xA9\n"}},
      {"strict keeps a bom", std::nullopt, "\xEF\xBB\xBFx", Stdout{"\xEF\xBB\xBFx"}},
      {"strict rejects", std::nullopt, "a\xC3\x28",
       ErrorEvent{"invalid utf-8 sequence of 1 bytes from index 1"}},
      {"strict cut off", std::nullopt, "\xE2\x82",
       ErrorEvent{"incomplete utf-8 byte sequence from index 0"}},
      {"utf-8 bom", encoding("utf-8"), "\xEF\xBB\xBFx\n", Stdout{"x\n"}},
      {"utf-8 replaces", encoding("utf-8"), "b\xFF", Stdout{"b\xEF\xBF\xBD"}},
      {"utf-16le bom", encoding("utf-16le"), "\xFF\xFEh\0i\0"s, Stdout{"hi"}},
      {"utf-16be bom", encoding("utf-16be"), "\xFE\xFF\0h\0i"s, Stdout{"hi"}},
      {"another encoding's bom stays", encoding("windows-1252"), "\xEF\xBB\xBF",
       Stdout{"\xC3\xAF\xC2\xBB\xC2\xBF"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(line_event(Stream::standard_output, test.line, test.encoding), test.event);
  }
  EXPECT_EQ(line_event(Stream::standard_error, "e\n", std::nullopt), ChildEvent(Stderr{"e\n"}));
}

}  // namespace
}  // namespace tarvuno::process
