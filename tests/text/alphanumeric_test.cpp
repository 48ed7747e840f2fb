#include "text/alphanumeric.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace tarvuno::text {
namespace {

TEST(Alphanumeric, LettersAndNumbersOfEveryKind) {
  const std::pair<char32_t, bool> cases[] = {
      {'0', true},      {'9', true},       {'A', true},       {'Z', true},
      {'a', true},      {'z', true},       {'/', false},      {':', false},
      {'@', false},     {'[', false},      {'`', false},      {'{', false},
      {'_', false},     {'-', false},      {' ', false},      {0x00E9, true},  // é
      {0x00B2, true},                                                          // ², other number
      {0x00BD, true},                                                          // ½
      {0x216B, true},                                                          // Ⅻ, letter number
      {0x0663, true},                                                          // Arabic-Indic three
      {0x4E2D, true},                                                          // 中
      {0x0345, true},    // a combining mark that is Alphabetic
      {0x0301, false},   // a combining mark that is not
      {0x20AC, false},   // €
      {0x1D400, true},   // mathematical bold A
      {0x1F100, true},   // digit zero full stop
      {0x1F600, false},  // emoji
      {0xD800, false},  {0x10FFFF, false}, {0x110000, false}, {0xFFFFFFFF, false},
  };
  for (const auto& [code_point, expected] : cases) {
    EXPECT_EQ(is_alphanumeric(code_point), expected)
        << std::hex << "U+" << static_cast<unsigned>(code_point);
  }
}

// Node's regular expressions carry their own Unicode data. Where Node's Unicode is newer than
// ours, code points we know as unassigned are not compared, and neither are the combining Latin
// small letters, which Unicode 16 made Alphabetic.
TEST(Alphanumeric, AgreesWithNodeOnEveryCodePoint) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() /
      ("tarvuno-alphanumeric-" + std::to_string(std::random_device{}()));
  const std::string command = std::string("node ") + TARVUNO_ALPHANUMERIC_ORACLE + " " +
                              TARVUNO_UNICODE_GENERAL_CATEGORY + " " + output.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string answers;
  {
    std::ifstream file(output, std::ios::binary);
    answers.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(output);
  ASSERT_EQ(answers.size(), 0x110000u);

  const auto newer_alphabetic = [](char32_t c) {
    return (c >= 0x0363 && c <= 0x036F) || (c >= 0x1DD3 && c <= 0x1DE6);
  };
  int mismatches = 0;
  for (char32_t c = 0; c < 0x110000 && mismatches < 20; ++c) {
    const bool ours = is_alphanumeric(c);
    const char answer = answers[c];
    const bool agrees = answer == '-' ? !ours : ours == (answer == '1') || newer_alphabetic(c);
    if (!agrees) {
      ++mismatches;
      ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << ": ours " << ours
                    << ", node " << answer;
    }
  }
}

}  // namespace
}  // namespace tarvuno::text
