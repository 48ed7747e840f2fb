/*
 * Checks the text decoders by feeding them literal bytes and comparing the UTF-8 that comes out.
 * Labels are resolved to an Encoding first, and the table tests then go through the two helpers,
 * so one row needs only a label, some bytes and the expected text. The later tests leave labels
 * behind and call the strict UTF-8 decoder and the code point stepper directly. Together they fix
 * how malformed input is treated: decode replaces it with U+FFFD, the strict decoder returns an
 * error with a byte index, and the stepper yields nullopt.
 */
#include "text/encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "text/utf8.hpp"

namespace tarvuno::text {
namespace {

using namespace std::string_view_literals;

std::string name_of(std::string_view label) {
  const std::optional<Encoding> encoding = Encoding::for_label(label);
  return encoding ? std::string(encoding->name()) : "<none>";
}

// The label must be one that for_label knows, because the optional is dereferenced without a
// check. Rows with unknown labels belong in the name_of tests.
std::string decode(std::string_view label, std::string_view bytes) {
  return Encoding::for_label(label)->decode(bytes);
}

// The right column is the encoding's own name with its exact letter case, not an echo of the
// label. Several labels share one encoding: "latin1", "ASCII" and "iso-8859-1" all give
// windows-1252, and "GB18030" comes back as "gb18030".
TEST(EncodingLabels, MatchCaseInsensitivelyWithAsciiWhitespaceTrimmed) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {" \t\n\f\rUnicode-1-1-UTF-8\r\n ", "UTF-8"},
      {"latin1", "windows-1252"},
      {"ASCII", "windows-1252"},
      {"iso-8859-1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"iso-8859-9", "windows-1254"},
      {"iso-8859-11", "windows-874"},
      {"iso-8859-8-i", "ISO-8859-8-I"},
      {"logical", "ISO-8859-8-I"},
      {"visual", "ISO-8859-8"},
      {"koi8-ru", "KOI8-U"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"gb2312", "GBK"},
      {"GB18030", "gb18030"},
      {"big5-hkscs", "Big5"},
      {"windows-31j", "Shift_JIS"},
      {"windows-949", "EUC-KR"},
      {"iso-2022-kr", "replacement"},
      {"hz-gb-2312", "replacement"},
      {"utf-16", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
      {"x-user-defined", "x-user-defined"},
  };
  for (const auto& [label, name] : cases) EXPECT_EQ(name_of(label), name) << label;
}

TEST(EncodingLabels, RejectUnknownAndNearMisses) {
  // Only the five ASCII whitespace characters are trimmed: not VT, not NBSP, not inner spaces.
  const std::string_view cases[] = {"",        "utf-7",         "utf 8",
                                    "\vutf-8", "utf-8\xC2\xA0", "iso-8859-1 x",
                                    "ucs-4",   "utf-32",        "x-user-defined-"};
  for (const std::string_view label : cases) EXPECT_EQ(name_of(label), "<none>") << label;
  // The sv suffix keeps the trailing NUL in the label. Without it the view would stop at the NUL,
  // the label would be plain "utf-8", and the lookup would succeed.
  EXPECT_EQ(name_of("utf-8\0"sv), "<none>");
  // The Kelvin sign folds to 'k' in Unicode case folding, but labels match ASCII-only.
  EXPECT_EQ(name_of("\xE2\x84\xAAoi8-r"), "<none>");
}

// An encoding without a byte order mark returns an empty string. The last check compares an
// encoding reached through an alias with the one from utf8(), so equality must not depend on the
// label used.
TEST(Encoding, ByteOrderMarks) {
  EXPECT_EQ(Encoding::utf8().bom(), "\xEF\xBB\xBF");
  EXPECT_EQ(Encoding::for_label("utf-16le")->bom(), "\xFF\xFE");
  EXPECT_EQ(Encoding::for_label("utf-16be")->bom(), "\xFE\xFF");
  EXPECT_EQ(Encoding::for_label("windows-1252")->bom(), "");
  EXPECT_TRUE(*Encoding::for_label("unicode-1-1-utf-8") == Encoding::utf8());
}

// Values where common implementations part from the standard's indexes.
TEST(EncodingDecode, FollowsTheStandardWhereOthersDiffer) {
  // The views are built from plain literals, which end at the first NUL. A row that needs a zero
  // byte in its input must use the sv suffix, as the UTF-16 table does.
  struct Case {
    std::string_view label;
    std::string_view bytes;
    std::string_view text;
  };
  // Many rows check how much input one error consumes. In gb18030, 81 30 81 41 fails at its fourth
  // byte: only 81 becomes U+FFFD, then 30 is read again as "0" and 81 41 as a two-byte character.
  // In big5, A1 3F gives U+FFFD and keeps the "?", because an ASCII trail byte is not swallowed.
  // In iso-2022-jp, two escape sequences with no character between them give one U+FFFD.
  const Case cases[] = {
      {"windows-1252", "\x80\x81\x8D\x8F\x90\x9D\x9F\xFF", "€\u0081\u008D\u008F\u0090\u009DŸÿ"},
      {"latin1", "\xE9\x96", "é–"},
      {"windows-874", "\xDA\xDB\xDE\xDF\xFB\xFC\xFF", "ฺ\uFFFD\uFFFD฿๛\uFFFD\uFFFD"},
      {"windows-1253", "\xA9\xAA\xAB\xD2\xFF", "©\uFFFD«\uFFFD\uFFFD"},
      {"windows-1255", "\xC9\xCA\xCB\xD9", "ֹֺֻ\uFFFD"},
      {"koi8-u", "\xAE\xBE\xA4", "ўЎє"},
      {"ibm866", "\x1A\x1C\x7F\xFF", "\x1A\x1C\x7F\u00A0"},
      {"iso-8859-16", "\xA1\xA4\xAA\xDE\xFE\xFF", "Ą€ȘȚțÿ"},
      {"iso-8859-8-i", "\xDF\xE0\xFD\xC0", "‗א\u200E\uFFFD"},
      {"x-user-defined", "a\x80\xFF", "a\uF780\uF7FF"},
      {"replacement", "anything", "\uFFFD"},
      {"replacement", "", ""},
      {"gbk", "\x80\xA3\xA0\xA6\xD9", "€\u3000\uFE10"},
      {"gb18030", "\x81\x30\x81\x30\xFF", "\u0080\uFFFD"},
      {"gb18030", "\x81\x30\x81\x41", "\uFFFD0丄"},
      {"gb18030", "\x84\x31\xA4\x39\x84\x31\xA5\x30", "\uFFFF\uFFFD"},
      {"gb18030", "\x90\x30\x81\x30\xE3\x32\x9A\x35", "𐀀\U0010FFFF"},
      {"gb18030", "\x81\x30", "\uFFFD"},
      {"big5", "\x88\x62\x88\x64\xA4\x40\xA1\x41", "\u00CA\u0304\u00CA\u030C一，"},
      {"big5", "\x80\xA1\x3F\xFF", "\uFFFD\uFFFD?\uFFFD"},
      // Control pictures, a Hong Kong addition and both pointers of a character listed twice.
      {"big5", "\xA3\xC0\xA3\xE0\xA3\xE1\x88\x40", "\u2400\u2421€\u31C0"},
      {"big5", "\xC6\xCF\xFB\xFD", "\u5EF4\u5EF4"},
      {"euc-kr", "\x81\x41\xB0\xA1\x81\x5C\x80", "갂가\uFFFD\\\uFFFD"},
      {"shift_jis", "\x80\xA0\xA1\x82\xA0\xF0\x40\x81\x20\x5C", "\u0080\uFFFD｡あ\uE000\uFFFD \\"},
      {"euc-jp", "\x80\x8E\xA1\x8F\xA2\xAF\xA4\xA2\xA4\x41", "\uFFFD｡˘あ\uFFFDA"},
      // JIS X 0212 has no IBM extension rows.
      {"euc-jp", "\x8F\xF3\xA1\x8F\xED\xE3", "\uFFFD\u9FA5"},
      {"iso-2022-jp", "\x1B$B$\"\x1B(BA\x1B(J\\~", "あA¥‾"},
      {"iso-2022-jp", "\x1B(B\x1B(Ba", "\uFFFDa"},
      {"iso-2022-jp", "\x1B$BA", "\uFFFD"},
      {"iso-2022-jp", "\x1BXa\x1B(", "\uFFFDXa\uFFFD("},
      {"iso-2022-jp", "\x1B(I\x21\x5F\x60", "｡ﾟ\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.label, c.bytes), c.text) << c.label;
}

// A truncated but so far valid prefix counts as one error, so F0 9F 98 gives a single U+FFFD. In
// ED A0 80 the second byte can't follow ED, so each of the three bytes is replaced on its own. The
// last row shows that a leading byte order mark stays in the output as U+FEFF.
TEST(EncodingDecode, Utf8ReplacesMaximalSubparts) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\xC3\x28", "\uFFFD("},
      {"\xF0\x9F\x98", "\uFFFD"},
      {"\xF0\x9F\x98\x41", "\uFFFDA"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xC0\xAF\xFE", "\uFFFD\uFFFD\uFFFD"},
      {"\xEF\xBB\xBFok\xF0\x9F\x98\x80", "\uFEFFok😀"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(Encoding::utf8().decode(bytes), text);
}

TEST(EncodingDecode, Utf16PairsSurrogatesAndReplacesLoneOnes) {
  // Units are written low byte first: 3D D8 00 DE is D83D DE00, which pairs to U+1F600. The
  // literal before "A\0" is split because a hex escape would otherwise take the A as another
  // digit. A high surrogate followed by a single odd byte gives one U+FFFD, not two.
  const std::pair<std::string_view, std::string_view> le_cases[] = {
      {"A\0"sv, "A"},
      {"\x3D\xD8\x00\xDE"sv, "😀"},
      {"\x3D\xD8"
       "A\0"sv,
       "\uFFFDA"},
      {"\x00\xDE\x3D\xD8"sv, "\uFFFD\uFFFD"},
      {"\x3D\xD8"sv, "\uFFFD"},
      {"\x3D\xD8\x00"sv, "\uFFFD"},
      {"A\0B"sv, "A\uFFFD"},
      {"\xFF\xFE"sv, "\uFEFF"},
  };
  for (const auto& [bytes, text] : le_cases) {
    EXPECT_EQ(decode("utf-16le", bytes), text);
    std::string swapped(bytes);
    // Derives the big-endian input from the same row by swapping whole pairs. The bound leaves an
    // odd last byte in place, so "A\0B" becomes "\0AB" and still ends in half a unit.
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    EXPECT_EQ(decode("utf-16be", swapped), text);
  }
}

TEST(EncodingDecode, IsSafeFromManyThreads) {
  const std::string_view labels[] = {"shift_jis", "euc-kr", "big5", "gb18030", "iso-2022-jp"};
  // Mixes byte pairs and escapes from several encodings, so it need not be valid in any of them.
  // Only the equality of repeated results matters here.
  const std::string sample = "\x82\xA0\xB0\xA1\xA4\x40\x81\x30\x81\x30\x1B$B$\"\x1B(B";
  std::vector<std::string> expected;
  for (const std::string_view label : labels) expected.push_back(decode(label, sample));

  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the counters need no lock. They are read only after
  // every thread has been joined.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while threads are already running. The
    // rest is captured by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 300; ++round) {
        for (std::size_t i = 0; i < std::size(labels); ++i) {
          if (decode(labels[i], sample) != expected[i]) ++wrong[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const int count : wrong) EXPECT_EQ(count, 0);
}

TEST(DecodeUtf8Strict, ReportsTheFirstFault) {
  // "Invalid" gives the length of the well-formed prefix before the offending byte, at least 1: in
  // x E2 82 ( it is 2 bytes from index 1. "Incomplete" is used when the input merely ends too
  // early. F4 90 is invalid even at the end of the input, since 90 can't follow F4. Indexes count
  // bytes, so the fault after é is at 2.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\xC3\x28", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xE2\x82(", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x9F\x98(", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xF0\x9F\x98\xC3", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xC3\xA9\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 2"},
      {"abc\xE2", "incomplete utf-8 byte sequence from index 3"},
      {"\xE2\x82", "incomplete utf-8 byte sequence from index 0"},
      {"\xF4\x90", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC3\xA9\xC3", "incomplete utf-8 byte sequence from index 2"},
  };
  for (const auto& [bytes, message] : cases) {
    const Result<std::string> result = decode_utf8_strict(bytes);
    ASSERT_FALSE(result.has_value()) << message;
    EXPECT_EQ(result.error().message, message);
  }
}

TEST(DecodeUtf8Strict, PassesValidTextThrough) {
  // Empty text, an embedded NUL and a byte order mark that isn't at the start all come back
  // unchanged.
  for (const std::string_view text : {""sv, "plain"sv, "é€😀\xEF\xBB\xBF"sv, "\0x"sv}) {
    EXPECT_EQ(decode_utf8_strict(text).value(), text);
  }
}

// Each step yields one code point, or nullopt for one maximal invalid subpart.
TEST(NextCodePoint, WalksWholeSequencesAndSkipsInvalidOnes) {
  const std::pair<std::string_view, std::vector<std::optional<char32_t>>> cases[] = {
      {"a\0"sv, {U'a', U'\0'}},
      {"é€😀\U0010FFFF", {0xE9, 0x20AC, 0x1F600, 0x10FFFF}},
      {"\xC3(", {std::nullopt, U'('}},
      {"x\xF0\x9F\x98", {U'x', std::nullopt}},
      {"\xED\xA0\x80", {std::nullopt, std::nullopt, std::nullopt}},
      {"\xF4\x90\x80\x80", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"\xC0\xAF\xFF", {std::nullopt, std::nullopt, std::nullopt}},
      {"\xE2\x82(", {std::nullopt, U'('}},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<std::optional<char32_t>> seen;
    // The loop has no step of its own: next_code_point takes the position by reference and moves
    // it on. It has to advance by at least one byte even on invalid input, or the loop would not
    // end.
    for (std::size_t at = 0; at < text.size();) seen.push_back(next_code_point(text, at));
    EXPECT_EQ(seen, expected) << text;
  }
}

}  // namespace
}  // namespace tarvuno::text
