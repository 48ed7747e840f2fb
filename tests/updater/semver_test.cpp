/*
 * Tests parsing, printing and ordering of semantic versions, first with fixed tables and then
 * against the npm package run by node. The tables pin the error texts and the order given by build
 * metadata, which the oracle comparison leaves out. The oracle tests generate many texts from
 * fixed seeds, send them as one batch and match the answers by position, so requests and answers
 * must stay in the same order.
 */
#include "core/semver.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "support/build_machine.hpp"
#include "support/minisign_tool.hpp"

namespace tarvuno {
namespace {

TEST(Version, ParsesPartsAndRebuildsTheText) {
  const auto version = Version::parse("1.20.3-rc.1.x-y+build.007");
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_EQ(version->major, 1u);
  EXPECT_EQ(version->minor, 20u);
  EXPECT_EQ(version->patch, 3u);
  // Only the first hyphen opens the pre-release part; the one in "x-y" belongs to its identifier.
  // Identifiers are kept as text, which lets "007" in the build part come back with its zeros.
  EXPECT_EQ(version->pre, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(version->build, (std::vector<std::string>{"build", "007"}));
  EXPECT_EQ(version->to_string(), "1.20.3-rc.1.x-y+build.007");
  // This is 2^64 - 1, the largest value the field can hold; the table below has the next number,
  // which is refused.
  EXPECT_EQ(Version::parse("18446744073709551615.0.0")->major, 18446744073709551615u);
}

TEST(Version, RejectsMalformedTextsWithTheReason) {
  // The wording tells how far the parser came: in "a_b" an identifier was already read, so the bad
  // character comes "after" it, while "é" stands where one should begin. That last row also
  // expects the whole character in the message, not just its first byte. A leading zero is an
  // error in a pre-release number, though build metadata may have one.
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty string, expected a semver version"},
      {"1", "unexpected end of input while parsing minor version number"},
      {"1.", "unexpected end of input while parsing minor version number"},
      {"1.0", "unexpected end of input while parsing patch version number"},
      {"v1.0.0", "unexpected character 'v' while parsing major version number"},
      {"1.x.0", "unexpected character 'x' while parsing minor version number"},
      {"1.0.0.0", "unexpected character '.' after patch version number"},
      {"1,0.0", "unexpected character ',' after major version number"},
      {"01.0.0", "invalid leading zero in major version number"},
      {"1.0.00", "invalid leading zero in patch version number"},
      {"18446744073709551616.0.0", "value of major version number exceeds u64::MAX"},
      {"1.0.0-", "empty identifier segment in pre-release identifier"},
      {"1.0.0-a..b", "empty identifier segment in pre-release identifier"},
      {"1.0.0-01", "invalid leading zero in pre-release identifier"},
      {"1.0.0-a_b", "unexpected character '_' after pre-release identifier"},
      {"1.0.0+", "empty identifier segment in build metadata"},
      {"1.0.0+a+b", "unexpected character '+' after build metadata"},
      {"1.0.0 ", "unexpected character ' ' after patch version number"},
      {"1.0.0-é", "unexpected character 'é' while parsing pre-release identifier"},
  };
  for (const auto& [text, message] : cases) {
    const auto version = Version::parse(text);
    ASSERT_FALSE(version) << text;
    EXPECT_EQ(version.error().message, message) << text;
  }
}

TEST(Version, BuildMetadataDecidesOnlyBetweenOtherwiseEqualVersions) {
  // Each row: lower, higher.
  const std::pair<const char*, const char*> ordered[] = {
      {"1.0.1", "1.0.1+2"},              // none below any
      {"1.0.1+2", "1.0.1+10"},           // numeric by value
      {"1.0.1+2", "1.0.1+02"},           // equal value: the longer text is higher
      {"1.0.1+99", "1.0.1+a"},           // numeric below alphanumeric
      {"1.0.1+B", "1.0.1+a"},            // ASCII order
      {"1.0.1+a", "1.0.1+a.0"},          // shorter list below
      {"1.0.1+zzz", "1.0.2"},            // numbers first
      {"1.0.1-rc.1+9", "1.0.1-rc.2+1"},  // pre-release before build
      {"1.0.1-rc+9", "1.0.1+1"},
  };
  // Both directions are checked, so an ordering that answers "less" for either order of the
  // operands fails.
  for (const auto& [low, high] : ordered) {
    const Version a = *Version::parse(low);
    const Version b = *Version::parse(high);
    EXPECT_LT(a, b) << low << " < " << high;
    EXPECT_GT(b, a) << high << " > " << low;
  }
  EXPECT_EQ(*Version::parse("1.0.1+001"), *Version::parse("1.0.1+001"));
  EXPECT_FALSE(*Version::parse("1.0.1") > *Version::parse("1.0.1"));
}

// The npm `semver` package is the reference for validity and precedence without build metadata.
class VersionOracle : public ::testing::Test {
 protected:
  // Sends one request per line and returns one answer per line. The directory object has to live
  // until the tool has ended, as its destructor deletes the request file.
  std::vector<std::string> ask(const std::vector<std::string>& requests) {
    updater::testing::TempDir dir;
    const auto input = dir.path() / "requests.txt";
    std::ostringstream text;
    for (const auto& request : requests) text << request << '\n';
    updater::testing::write_file(input, text.str());
    const auto output = updater::testing::run_tool(
        "node", {updater::testing::build_machine_path(SEMVER_ORACLE_DIR "/oracle.js"),
                 updater::testing::build_machine_path(input)});
    // An ASSERT macro cannot be used in a function that returns a value, so a failed run is only
    // recorded here and the callers' check of the answer count stops the test.
    EXPECT_EQ(output.status, 0) << "the semver oracle";
    std::vector<std::string> answers;
    std::istringstream lines(output.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    return answers;
  }
};

TEST_F(VersionOracle, AgreesOnWhichTextsAreVersions) {
  // The fixed seed gives the same texts on each run of a build, so a mismatch can be reproduced.
  std::mt19937 random(20260101);
  // The characters favour edge cases such as leading zeros, empty identifiers and a second plus
  // sign. A line break must not be added, since it would split a request in two.
  const std::string alphabet = "0123.-+aZ";
  std::vector<std::string> texts = {"1.2.3",    "1.2.3-0", "1.2.3-00",      "1.2.3--", "1.2.3-0a",
                                    "1.2.3+00", "0.0.0",   "1.2.3-a.b+c.d", "1.2",     "1.2.3.4"};
  for (int i = 0; i < 3000; ++i) {
    // Major and minor are always valid and the dot after them is given; zero to eight random
    // characters follow. "1.11." with "0-a" added is valid, with nothing added it is not.
    std::string text = std::to_string(random() % 3) + "." + std::to_string(random() % 12) + ".";
    const std::size_t extra = random() % 9;
    for (std::size_t k = 0; k < extra; ++k) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  std::vector<std::string> requests;
  for (const auto& text : texts) requests.push_back("valid " + text);
  const auto answers = ask(requests);
  // Stops before the loop could index past the end of a short answer list.
  ASSERT_EQ(answers.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(Version::parse(texts[i]).has_value(), answers[i] == "1") << texts[i];
  }
}

TEST_F(VersionOracle, AgreesOnPrecedenceWithoutBuildMetadata) {
  std::mt19937 random(31337);
  // The list mixes numbers, which compare by value ("2" below "10"), with texts, which compare by
  // character, and has "beta" as a prefix of "beta2". Each entry must be a valid identifier,
  // because the parse results are dereferenced unchecked below.
  const char* identifiers[] = {"alpha", "beta", "rc", "0", "1", "2",   "10",   "11",
                               "a1",    "1a",   "-",  "A", "Z", "x-y", "beta2"};
  std::vector<std::string> versions;
  for (int i = 0; i < 160; ++i) {
    std::string text = std::to_string(random() % 2) + "." + std::to_string(random() % 3) + "." +
                       std::to_string(random() % 11);
    const std::size_t parts = random() % 4;
    // Zero parts leave a plain release; otherwise a hyphen opens the list and dots join the rest,
    // as in "1.2.10-rc.1".
    for (std::size_t k = 0; k < parts; ++k) {
      text += (k == 0 ? "-" : ".");
      text += identifiers[random() % std::size(identifiers)];
    }
    versions.push_back(text);
  }
  std::vector<std::string> requests;
  // All 160 * 160 = 25,600 ordered pairs are asked, so each version also meets itself and each
  // pair is seen from both sides.
  for (const auto& a : versions) {
    for (const auto& b : versions) requests.push_back("cmp " + a + " " + b);
  }
  const auto answers = ask(requests);
  ASSERT_EQ(answers.size(), requests.size());
  std::size_t index = 0;
  for (const auto& a : versions) {
    for (const auto& b : versions) {
      const auto order = *Version::parse(a) <=> *Version::parse(b);
      const std::string ours = order < 0 ? "-1" : order > 0 ? "1" : "0";
      // The index advances once per pair, in the same nested order in which the requests were
      // built.
      EXPECT_EQ(ours, answers[index++]) << a << " vs " << b;
    }
  }
}

}  // namespace
}  // namespace tarvuno
