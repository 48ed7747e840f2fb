/*
 * Runs the JSON decoding layer over small literal documents and compares the exact error text or
 * the decoded value. Most tests are tables whose rows each hold an input and the outcome expected
 * of it, and error_of turns a result into one string so that success and failure can be compared
 * alike. The struct tests go through read_sample, which opens the object as Fields and fills a
 * Sample from a list of field bindings. The last tests cover the writing side, where appending a
 * string directly has to give the same bytes as dumping it.
 */
#include "core/json_decode.hpp"

#include <gtest/gtest.h>

namespace tarvuno::json {
namespace {

// Success becomes the marker "<ok>", so a decode that wrongly succeeds shows up as a text mismatch
// and error() is not called on a good result.
std::string error_of(const auto& result) {
  return result ? "<ok>" : result.error().message;
}

// "Invalid value" is for the right kind of number outside the range, as with -1 for u64 or
// 4294967296, one more than a u32 holds. "Invalid type" is for another kind altogether, as with
// 1.5. For containers the innermost culprit is named: `[1]` read as strings complains about the
// integer, not about the sequence.
TEST(JsonDecode, InvalidTypeTextsNameWhatCameAndWhatWasExpected) {
  struct Case {
    const char* json;
    // A plain function pointer is enough because the lambdas capture nothing; it lets each row
    // choose its own target type.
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
      {"\"ab\"", [](const Json& v) { return error_of(as<std::pair<std::string, std::string>>(v)); },
       "invalid type: string \"ab\", expected a tuple of size 2"},
      {"[\"a\"]",
       [](const Json& v) { return error_of(as<std::pair<std::string, std::string>>(v)); },
       "invalid length 1, expected a tuple of size 2"},
      {"[\"a\", 2]",
       [](const Json& v) { return error_of(as<std::pair<std::string, std::string>>(v)); },
       "invalid type: integer `2`, expected a string"},
      {"[\"a\", \"b\", \"c\"]",
       [](const Json& v) { return error_of(as<std::pair<std::string, std::string>>(v)); },
       "invalid length 3, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.decode(Json::parse(c.json)), c.text) << c.json;
  }
}

// An optional field gives nullopt both for "n", which is present but null, and for "b", which is
// not there at all. Only the required read turns absence into an error.
TEST(JsonDecode, FieldsReportMissingAndTreatNullAsAbsent) {
  const Json object = Json::parse(R"({"a": "x", "n": null})");
  auto fields = Fields::of(object, "Thing");
  ASSERT_TRUE(fields);
  EXPECT_EQ(*fields->required<std::string>("a"), "x");
  EXPECT_EQ(error_of(fields->required<std::string>("b")), "missing field `b`");
  // value() unwraps the Result, leaving the optional itself to compare with nullopt.
  EXPECT_EQ(fields->optional<std::string>("n").value(), std::nullopt);
  EXPECT_EQ(fields->optional<std::string>("b").value(), std::nullopt);
  EXPECT_EQ(error_of(Fields::of(Json::parse("[]"), "Thing")),
            "invalid type: sequence, expected struct Thing");
}

// A struct read the way every decoder reads one: a required name and id, an optional count, a
// flag with a default, and a field that is also accepted under its kebab-case alias.
struct Sample {
  std::string name;
  std::uint32_t id = 0;
  std::optional<std::uint32_t> count;
  // Keeps this default when the key is absent. An explicit null is an error here, unlike for the
  // std::optional members, because a bool has no empty state to take it.
  bool flag = true;
  std::optional<std::string> agent;
};

Result<Sample> read_sample(const Json& value) {
  const Fields fields = TRY(Fields::of(value, "Sample"));
  Sample sample;
  // Each binding refers to a member of `sample`, so sample has to be declared first and is filled
  // in place. The order of this list decides which missing field is reported first: `{"count":1}`
  // lacks both name and id, and the error names `name`.
  TRY(fields.read({
      field("name", sample.name).required(),
      field("id", sample.id).required(),
      field("count", sample.count),
      field("flag", sample.flag),
      field("userAgent", sample.agent).alias("user-agent"),
  }));
  return sample;
}

TEST(JsonDecode, StructFieldsAreReadInTheOrderSentThenCheckedForMissingOnes) {
  struct Case {
    const char* json;
    const char* error;  // empty: decodes
  };
  // The first two rows hold the same two bad fields in opposite order, and the error follows
  // whichever was sent first, so the order of keys in the text must survive parsing. Missing
  // fields come up only after every key sent was read: `{"count":"x"}` reports the type, not the
  // absent name. An alias and its main name count as one field, reported under the main name, but
  // a bad value between the two is reached before the duplicate. Unknown keys such as "other" are
  // skipped.
  const Case cases[] = {
      {R"({"count":"x","name":5})", "invalid type: string \"x\", expected u32"},
      {R"({"name":5,"count":"x"})", "invalid type: integer `5`, expected a string"},
      {R"({"count":"x"})", "invalid type: string \"x\", expected u32"},
      {R"({"count":1})", "missing field `name`"},
      {R"({"id":1,"count":1})", "missing field `name`"},
      {R"({"name":"a"})", "missing field `id`"},
      {R"({"flag":null,"name":"a","id":1})", "invalid type: null, expected a boolean"},
      {R"({"user-agent":"k","userAgent":"j","name":"a","id":1})", "duplicate field `userAgent`"},
      {R"({"userAgent":"j","user-agent":"k"})", "duplicate field `userAgent`"},
      {R"({"userAgent":"j","flag":1,"user-agent":"k"})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"user-agent":5,"userAgent":"j"})", "invalid type: integer `5`, expected a string"},
      {R"({"name":"a","id":1,"other":[1,{}],"count":null})", ""},
      {R"({"id":2,"user-agent":"k","name":"b"})", ""},
  };
  for (const Case& c : cases) {
    const auto sample = read_sample(Json::parse(c.json));
    // Looks at the first character only: an empty string means that the row should decode, so
    // error must never be a null pointer.
    EXPECT_EQ(error_of(sample), *c.error ? c.error : "<ok>") << c.json;
  }
  const auto plain = read_sample(Json::parse(R"({"name":"a","id":1,"count":null})"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->count, std::nullopt);
  EXPECT_TRUE(plain->flag);
  EXPECT_EQ(plain->agent, std::nullopt);
  // The alias fills the same member as the main name would.
  const auto aliased = read_sample(Json::parse(R"({"user-agent":"k","name":"b","id":2})"));
  ASSERT_TRUE(aliased);
  EXPECT_EQ(aliased->agent, "k");
  const auto duplicate = read_sample(Json::parse(R"({"userAgent":"j","user-agent":"k"})"));
  EXPECT_TRUE(duplicate.error().is(DecodeFault::DuplicateField));
}

TEST(JsonDecode, UnknownVariantListsTheExpectedNamesAndCarriesTheUnknownOne) {
  // The wording depends on how many names are expected: one stands alone, two are joined by "or",
  // and three or more become a list after "one of".
  EXPECT_EQ(unknown_variant("x", {"a"}).message, "unknown variant `x`, expected `a`");
  EXPECT_EQ(unknown_variant("x", {"a", "b"}).message, "unknown variant `x`, expected `a` or `b`");
  EXPECT_EQ(unknown_variant("Fs", {"App", "Window", "Shell"}).message,
            "unknown variant `Fs`, expected one of `App`, `Window`, `Shell`");
  const Json object = Json::parse(R"({"cmd": "nope"})");
  const auto tag = Fields::of(object, "Cmd")->tag("cmd", {"listen", "emit"});
  ASSERT_FALSE(tag);
  EXPECT_EQ(tag.error().message, "unknown variant `nope`, expected `listen` or `emit`");
  EXPECT_TRUE(tag.error().is(DecodeFault::UnknownVariant));
  // The unknown name is also carried apart from the message, so a caller can use it without taking
  // the text to pieces.
  EXPECT_EQ(tag.error().subject, "nope");
  EXPECT_TRUE(untagged_mismatch("Buffer").is(DecodeFault::UntaggedMismatch));
  EXPECT_EQ(untagged_mismatch("Buffer").message,
            "data did not match any variant of untagged enum Buffer");
}

TEST(JsonDecode, ParseBoundsNestingAndReportsEveryParserFailure) {
  struct Case {
    std::string text;
    std::string error;  // empty: parses
  };
  // Opens and closes exactly kMaxDepth arrays, the deepest nesting that must still parse. One more
  // bracket fails at column 129, which puts the limit at 128.
  const std::string deep_ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  const Case cases[] = {
      {deep_ok, ""},
      {std::string(kMaxDepth + 1, '['), "recursion limit exceeded at line 1 column 129"},
      {"{\"a\":\n" + std::string(30000, '{'), "recursion limit exceeded at line 2 column 128"},
      {R"(["[[[[", "\"{{{{"])", ""},
      {"1e400", "number overflow parsing '1e400'"},
      {std::string("{\"a\":1}\0garbage", 15), "unexpected NUL byte at line 1 column 8"},
      {std::string("[\"a\0\"]", 6), "unexpected NUL byte at line 1 column 4"},
      {"[1,", "parse error at line 1, column 4: syntax error while parsing value"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.text);
    if (c.error.empty()) {
      // The streamed part is evaluated only when the expectation fails, so error() is not called
      // on a good parse. Cutting the text at 40 characters keeps the 30000 braces out of the
      // output.
      EXPECT_TRUE(parsed) << c.text.substr(0, 40) << ": " << parsed.error().message;
    } else {
      ASSERT_FALSE(parsed) << c.text.substr(0, 40);
      EXPECT_TRUE(parsed.error().is(DecodeFault::Syntax));
      // Only the start is compared, because the parser's own wording may go on after it.
      EXPECT_TRUE(parsed.error().message.starts_with(c.error)) << parsed.error().message;
    }
  }
}

TEST(JsonDecode, AppendedStringsAreWhatDumpWrites) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The malformed rows sit at the edges of UTF-8: F4 8F BF BF is the last code point, U+10FFFF,
  // while F4 90 80 80 is just beyond it, and ED A0 80 would encode the surrogate U+D800.
  const Case cases[] = {
      {"nothing", ""},
      {"what JSON must escape", "quote \" backslash \\ slash /"},
      {"every kind of control character",
       std::string("nul \0 unit \x1f del \x7f bell \a\b\f\n\r\t\v", 31)},
      {"two, three and four bytes, up to the last code point",
       "\xC3\xA9t\xC3\xA9 \xE2\x80\xA8 \xEF\xBF\xBF \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
      {"a stray continuation byte", "stray \x80 continuation"},
      {"overlong forms", "overlong \xC0\x80 and \xE0\x80\x80 and \xF0\x80\x80\x80"},
      {"a surrogate", "surrogate \xED\xA0\x80"},
      {"beyond the last code point", "beyond \xF4\x90\x80\x80 and \xF5\x80"},
      {"a sequence cut short", "cut \xE2\x82 here"},
      {"a sequence cut short by the end", "cut at the end \xF0\x9F\x98"},
      {"a byte that never starts anything", "\xFF"},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty string shows that append_string adds to what is there instead of
    // replacing it. dump supplies the expected text, so the two writers cannot drift apart
    // unnoticed.
    std::string appended = "prefix:";
    append_string(appended, c.text);
    EXPECT_EQ(appended, "prefix:" + dump(Json(c.text))) << c.what;
  }
}

TEST(JsonDecode, DumpReplacesBytesThatAreNotUtf8) {
  // The literals are split because a hex escape takes every hex digit that follows, and "\xFFb"
  // would read the b as part of it. EF BF BD is U+FFFD, the replacement character.
  EXPECT_EQ(dump(Json("a\xFF"
                      "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

}  // namespace
}  // namespace tarvuno::json
