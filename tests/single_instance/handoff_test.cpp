/*
 * Checks the formats a hand-off goes through, byte for byte and without starting a process or
 * opening a socket. Directory and arguments are encoded into one string, which gets a header with
 * tag and length; the receiving side decodes both and turns the result into an output line or a
 * JSON payload. The expected values are mostly literals, so a change to a format shows up here
 * even if encoder and decoder change together.
 */
#include "single_instance/handoff.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "single_instance/handoff_line.hpp"
#include "single_instance/names.hpp"
#include "text/encoding.hpp"

namespace tarvuno::single_instance {
namespace {

using namespace std::string_literals;

// The guard tests repeat the lock and endpoint names as literals, so a change has to be made there
// as well.
TEST(Names, DerivedFromTheIdentifier) {
  const Names names = names_for("com.tarvuno");
  EXPECT_EQ(names.lock, "com.tarvuno-sim");
  EXPECT_EQ(names.endpoint, "com.tarvuno-siw");
  EXPECT_EQ(names.window_class, "com.tarvuno-sic");
}

TEST(HandoffData, EncodesDirectoryBarArgumentsAndOneNul) {
  // The s suffix keeps the final NUL in the expected string; a plain literal would be cut off at
  // it when converted.
  EXPECT_EQ(encode_handoff_data("/home/u", {"/opt/tarvuno", "a b", "c"}),
            "/home/u|/opt/tarvuno|a b|c\0"s);
  EXPECT_EQ(encode_handoff_data("", {"/opt/tarvuno"}), "|/opt/tarvuno\0"s);
}

TEST(HandoffData, DecodesUpToTheFirstNulSplittingAtEveryBar) {
  struct Case {
    std::string data;
    Handoff expected;
  };
  // What follows the first NUL is ignored, and a missing NUL is accepted. A directory without a
  // bar gives no arguments, not one empty argument, while "exe||" gives "exe" and two empty ones.
  // Decoding comes after splitting: the cut-off sequence E2 82 before a bar becomes one
  // replacement character and does not swallow the bar.
  const std::vector<Case> cases = {
      {"/home/u|/opt/tarvuno\0"s, {{"/opt/tarvuno"}, "/home/u"}},
      {"/d|exe|a|b\0"s, {{"exe", "a", "b"}, "/d"}},
      {"/d|exe||\0"s, {{"exe", "", ""}, "/d"}},
      {"/d|exe\0|hidden\0"s, {{"exe"}, "/d"}},
      {"/d|exe"s, {{"exe"}, "/d"}},
      {"/only-dir\0"s, {{}, "/only-dir"}},
      {""s, {{}, ""}},
      {"/d\xff|a\xe2\x82|\xed\xa0\x80\0"s,
       {{"a\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, "/d\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_handoff_data(c.data), c.expected) << testing::PrintToString(c.data);
  }
}

TEST(HandoffData, RoundTripSplitsArgumentsHoldingBars) {
  // Bars inside arguments are not escaped, so the round trip is not lossless: two arguments go in
  // and three come out.
  const Handoff handoff = decode_handoff_data(encode_handoff_data("/w", {"exe", "x|y"}));
  EXPECT_EQ(handoff, (Handoff{{"exe", "x", "y"}, "/w"}));
}

TEST(Message, HeaderIsTagAndLengthLittleEndian) {
  const std::string message = encode_message(kHandoffTag, "ab\0"s);
  // 1542 is 0x0606, giving the bytes 06 06 00 00, and the length 3 gives 03 00 00 00. The length
  // counts the NUL at the end of the data.
  EXPECT_EQ(message, "\x06\x06\x00\x00\x03\x00\x00\x00"s + "ab\0"s);

  std::array<char, kHeaderSize> header{};
  std::copy_n(message.begin(), kHeaderSize, header.begin());
  const Header decoded = decode_header(header);
  EXPECT_EQ(decoded.tag, 1542u);
  EXPECT_EQ(decoded.length, 3u);
  // All four bytes are 0x80 or above, so a decoder that read them as signed chars without masking
  // would return a wrong number.
  EXPECT_EQ(decode_u32(encode_u32(0xFEDCBA98).data()), 0xFEDCBA98u);
}

TEST(HandoffData, MalformedBytesBecomeOneReplacementEachAndInvalidDirectoriesAreSeen) {
  struct Case {
    std::string bytes;
    std::string decoded;
    bool valid;
  };
  const std::string r = "\xEF\xBF\xBD";
  // A sequence that starts correctly but breaks off gets one replacement, so E2 82 gives one.
  // Bytes that can never begin or continue a valid character are replaced singly: ED A0 80 gives
  // three, because A0 may not follow ED. Some literals are split in two because a hex escape would
  // otherwise take in the letter after it.
  const std::vector<Case> cases = {
      {"plain", "plain", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xFF", r, false},
      {"\xE2\x82", r, false},  // truncated at the end
      {"\xE2\x82"
       "A",
       r + "A", false},                            // truncated before ASCII
      {"\xC0\xAF", r + r, false},                  // overlong lead
      {"\xE0\x80\x80", r + r + r, false},          // overlong three-byte
      {"\xED\xA0\x80", r + r + r, false},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r, false},  // above U+10FFFF
      {"\xF0\x9F\x98", r, false},
      {"\x80"
       "a",
       r + "a", false},
  };
  for (const auto& c : cases) {
    // The added bar ends the directory, so the bytes under test come back as cwd.
    EXPECT_EQ(decode_handoff_data(c.bytes + "|arg").cwd, c.decoded)
        << testing::PrintToString(c.bytes);
    EXPECT_EQ(text::is_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(HandoffLine, QuotesAndEscapesEachArgument) {
  EXPECT_EQ(format_handoff_line("Tarvuno", {"/opt/tarvuno", "a \"b\"", "c\\d"}, "/home/u"),
            "Tarvuno, [\"/opt/tarvuno\", \"a \\\"b\\\"\", \"c\\\\d\"], /home/u\n");
  // An empty directory still leaves the space after the comma.
  EXPECT_EQ(format_handoff_line("Tarvuno", {}, ""), "Tarvuno, [], \n");
}

// Whatever a directory or an argument holds, one hand-off is one line: every character that a
// reader could take for a line break, and every other control character, is written escaped.
TEST(HandoffLine, LineBreaksAndControlCharactersAreEscapedInArgumentsAndDirectory) {
  // The two expected forms differ because quotes and backslashes are escaped only inside the
  // quoted arguments; the directory stands unquoted and keeps them.
  struct Case {
    std::string text;
    std::string argument;   // as written inside the quotes
    std::string directory;  // as written after the list
  };
  // U+0085, U+2028 and U+2029 count as line breaks for some readers and are escaped, while their
  // harmless neighbours U+00A0 and U+2027 must pass unchanged.
  const Case cases[] = {
      {"a\nTarvuno, [\"forged\"], /", "a\\u000aTarvuno, [\\\"forged\\\"], /",
       "a\\u000aTarvuno, [\"forged\"], /"},
      {"\r\t\x0b\x0c", "\\u000d\\u0009\\u000b\\u000c", "\\u000d\\u0009\\u000b\\u000c"},
      {"nul\0x\x1f\x7f"s, "nul\\u0000x\\u001f\\u007f", "nul\\u0000x\\u001f\\u007f"},
      {"next\u0085line\u2028sep\u2029", "next\\u0085line\\u2028sep\\u2029",
       "next\\u0085line\\u2028sep\\u2029"},
      {"C:\\new \u00e9\u00a0\u2027", "C:\\\\new \u00e9\u00a0\u2027", "C:\\new \u00e9\u00a0\u2027"},
  };
  for (const Case& c : cases) {
    const std::string line = format_handoff_line("Tarvuno", {c.text}, c.text);
    EXPECT_EQ(line, "Tarvuno, [\"" + c.argument + "\"], " + c.directory + "\n")
        << testing::PrintToString(c.text);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
  }
}

TEST(HandoffPayload, ArgsThenCwd) {
  const json::Json payload = handoff_payload({"/opt/tarvuno", "x"}, "/home/u");
  // Compared as text, so the order of the keys is checked along with their values.
  EXPECT_EQ(payload.dump(), R"({"args":["/opt/tarvuno","x"],"cwd":"/home/u"})");
  EXPECT_EQ(handoff_payload({}, "").dump(), R"({"args":[],"cwd":""})");
}

}  // namespace
}  // namespace tarvuno::single_instance
