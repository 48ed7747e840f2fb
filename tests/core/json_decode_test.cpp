#include "core/json_decode.hpp"

#include <gtest/gtest.h>

namespace tarvuno::json {
namespace {

std::string error_of(const auto& result) {
  return result ? "<ok>" : result.error().message;
}

TEST(JsonDecode, InvalidTypeTextsNameWhatCameAndWhatWasExpected) {
  struct Case {
    const char* json;
    std::string (*decode)(const Json&);
    const char* text;
  };
  const Case cases[] = {
      {"-1", [](const Json& v) { return error_of(as<std::uint64_t>(v)); },
       "invalid value: integer `-1`, expected u64"},
      {"1.5", [](const Json& v) { return error_of(as<std::uint64_t>(v)); },
       "invalid type: floating point `1.5`, expected u64"},
      {"4294967296", [](const Json& v) { return error_of(as<std::uint32_t>(v)); },
       "invalid value: integer `4294967296`, expected u32"},
      {"\"x\"", [](const Json& v) { return error_of(as<bool>(v)); },
       "invalid type: string \"x\", expected a boolean"},
      {"null", [](const Json& v) { return error_of(as<std::string>(v)); },
       "invalid type: null, expected a string"},
      {"[1]", [](const Json& v) { return error_of(as<std::vector<std::string>>(v)); },
       "invalid type: integer `1`, expected a string"},
      {"{}", [](const Json& v) { return error_of(as<std::vector<std::string>>(v)); },
       "invalid type: map, expected a sequence"},
      {"true", [](const Json& v) { return error_of(as<double>(v)); },
       "invalid type: boolean `true`, expected f64"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.decode(Json::parse(c.json)), c.text) << c.json;
  }
}

TEST(JsonDecode, FieldsReportMissingAndTreatNullAsAbsent) {
  const Json object = Json::parse(R"({"a": "x", "n": null})");
  auto fields = Fields::of(object, "Thing");
  ASSERT_TRUE(fields);
  EXPECT_EQ(*fields->required<std::string>("a"), "x");
  EXPECT_EQ(error_of(fields->required<std::string>("b")), "missing field `b`");
  EXPECT_EQ(fields->optional<std::string>("n").value(), std::nullopt);
  EXPECT_EQ(fields->optional<std::string>("b").value(), std::nullopt);
  EXPECT_EQ(error_of(Fields::of(Json::parse("[]"), "Thing")),
            "invalid type: sequence, expected struct Thing");
}

TEST(JsonDecode, UnknownVariantListsTheExpectedNames) {
  EXPECT_EQ(unknown_variant("x", {"a"}), "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant("x", {"a", "b"}), "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant("Fs", {"App", "Window", "Shell"}),
            "unknown variant `Fs`, expected one of `App`, `Window`, `Shell`");
  const Json object = Json::parse(R"({"cmd": "nope"})");
  EXPECT_EQ(error_of(Fields::of(object, "Cmd")->tag("cmd", {"listen", "emit"})),
            "unknown variant `nope`, expected `listen` or `emit`");
  EXPECT_EQ(untagged_mismatch("Buffer"), "data did not match any variant of untagged enum Buffer");
}

}  // namespace
}  // namespace tarvuno::json
