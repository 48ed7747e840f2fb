/*
 * Checks the Base64 decoder and encoder against fixed pairs, in both directions. Decoding is
 * strict: padding is required and unused bits must be zero, and each fault has an exact message. A
 * small helper folds bytes and errors into one string, so both outcomes are compared as text.
 */
#include "updater/base64.hpp"

#include <gtest/gtest.h>

namespace tarvuno::updater {
namespace {

std::string decoded_text(std::string_view input) {
  const auto bytes = base64_decode(input);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "error: " + bytes.error().message;
}

TEST(Base64, DecodesCanonicalPaddedText) {
  EXPECT_EQ(decoded_text(""), "");
  EXPECT_EQ(decoded_text("Zg=="), "f");
  EXPECT_EQ(decoded_text("Zm8="), "fo");
  EXPECT_EQ(decoded_text("Zm9v"), "foo");
  EXPECT_EQ(decoded_text("Zm9vYg=="), "foob");
  EXPECT_EQ(decoded_text("Zm9vYmFyYmF6cXV4eA=="), "foobarbazquxx");
  // Covers the last two symbols of the alphabet and a zero byte: the values 62, 63, 60, 0 pack
  // into FB FF 00.
  const auto bytes = base64_decode("+/8A");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0xFB, 0xFF, 0x00}));
}

TEST(Base64, EncodesCanonicallySoThatDecodingGivesTheBytesBack) {
  // The last input is built with an explicit length, because a plain literal would stop at its
  // zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xFB\xFF\x00", 3), "+/8A"},
  };
  for (const auto& [bytes, text] : cases) {
    const std::span<const std::uint8_t> input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    EXPECT_EQ(base64_encode(input), text);
    EXPECT_EQ(decoded_text(text), bytes);
  }
}

// Offsets count from the start of the input and symbols are given as byte values, so "=" is 61.
// "Zh==" fails because h is 33, binary 100001, and its low four bits belong to no output byte; the
// accepted "Zg==" has 32 there.
TEST(Base64, ReportsTheFirstFaultInDecodingOrder) {
  const std::pair<const char*, const char*> cases[] = {
      // A lone trailing symbol outside the alphabet is found before anything else.
      {"!m9v!", "Invalid symbol 33, offset 4."},
      {"Zm9v\n", "Invalid symbol 10, offset 4."},
      {"!", "Invalid symbol 33, offset 0."},
      // Then the full quads before the last one, where "=" is just a bad symbol.
      {"Z!9vYg==", "Invalid symbol 33, offset 1."},
      {"Zg==Zg==", "Invalid symbol 61, offset 2."},
      {"Zg===", "Invalid symbol 61, offset 2."},
      // Then the last quad.
      {"Zm!=", "Invalid symbol 33, offset 2."},
      {"====", "Invalid symbol 61, offset 0."},
      {"Z===", "Invalid symbol 61, offset 1."},
      {"Zm9vY=", "Invalid symbol 61, offset 5."},
      {"Zg=a", "Invalid symbol 61, offset 2."},
      {"Zm9vYg=!", "Invalid symbol 61, offset 6."},  // a symbol after padding blames the "="
      {"Z", "Invalid input length: 1"},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zg", "Invalid padding"},
      {"Zm8", "Invalid padding"},
      {"Zg=", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zm9=", "Invalid last symbol 57, offset 2."},
      {"Zm9vYh==", "Invalid last symbol 104, offset 5."},
  };
  for (const auto& [input, message] : cases) {
    EXPECT_EQ(decoded_text(input), std::string("error: ") + message) << input;
  }
}

}  // namespace
}  // namespace tarvuno::updater
