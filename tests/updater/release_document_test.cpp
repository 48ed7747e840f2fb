/*
 * Checks how a parsed JSON value becomes a release document. Each test sends a literal through the
 * small helper below, then looks at the decoded fields, the package picked for a platform, or the
 * error. Failures of decoding carry the Json kind and a fixed prefix, while a platform that is not
 * listed shows up only later, when its package is asked for.
 */
#include "updater/release_document.hpp"

#include <gtest/gtest.h>

#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

using json::Json;

Result<ReleaseDocument> decode(const char* text) {
  return ReleaseDocument::decode(Json::parse(text));
}

TEST(ReleaseDocument, ReadsTheSinglePlatformShape) {
  // The version loses both leading "v" letters here, although Version::parse itself refuses
  // "v1.0.0". The unknown key "extra" does no harm.
  const auto release = decode(R"({"version": "vv1.0.2", "notes": "Fixes", "extra": 1,
      "pub_date": "2026-12-20T10:11:12.5+01:00",
      "url": "https://example.com/p.zip", "signature": "c2ln", "with_elevated_task": true})");
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->version.to_string(), "1.0.2");
  EXPECT_EQ(release->notes, "Fixes");
  EXPECT_EQ(release->pub_date->to_display_text(), "2026-12-20 10:11:12.5 +01:00:00");
  // Without a `platforms` object the top-level package answers for the name asked, be it this one
  // or the "x" further down.
  const auto package = release->package_for("windows-x86_64");
  ASSERT_TRUE(package);
  EXPECT_EQ(package->url.href(), "https://example.com/p.zip");
  EXPECT_EQ(package->signature, "c2ln");
  EXPECT_TRUE(package->with_elevated_task);

  // "name" stands in for a missing "version", null counts as absent for the optional fields, and
  // the elevated task is off unless the document sets it.
  const auto minimal = decode(R"({"name": "2.0.0", "notes": null, "pub_date": null,
      "url": "https://example.com/p", "signature": "s"})");
  ASSERT_TRUE(minimal) << minimal.error().message;
  EXPECT_EQ(minimal->version.to_string(), "2.0.0");
  EXPECT_FALSE(minimal->notes);
  EXPECT_FALSE(minimal->pub_date);
  EXPECT_FALSE(minimal->package_for("x")->with_elevated_task);
}

TEST(ReleaseDocument, PlatformsWinOverTheTopLevelPackage) {
  // The top-level `url` would fail as a URL, so a successful decode proves that it is not read
  // once `platforms` is there.
  const auto release = decode(R"({"version": "1.0.1", "url": "not absolute",
      "platforms": {"windows-x86_64": {"url": "https://example.com/w.msi", "signature": "w"},
                    "linux-x86_64": {"url": "https://example.com/l", "signature": "l",
                                     "with_elevated_task": true}}})");
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->package_for("windows-x86_64")->url.href(), "https://example.com/w.msi");
  EXPECT_TRUE(release->package_for("linux-x86_64")->with_elevated_task);
  // Platform names are matched with their case, so the capital W finds nothing.
  const auto missing = release->package_for("Windows-x86_64");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(UpdateErrorKind::TargetNotFound));
  EXPECT_EQ(missing.error().message,
            "the platform `Windows-x86_64` was not found on the response `platforms` object");
}

TEST(ReleaseDocument, RejectsBrokenDocumentsWithTheDecoderText) {
  // Several rows lack more than the one thing they name, which pins the order of the checks: a bad
  // version, notes or date is reported before the missing `url`. The "V1.0.2" row shows that only
  // a lower-case "v" is stripped.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"url": "https://e.com/", "signature": "s"})", "missing field `version`"},
      {R"({"version": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"version": "1.0"})", "unexpected end of input while parsing patch version number"},
      {R"({"version": "V1.0.2"})", "unexpected character 'V' while parsing major version number"},
      {R"({"version": "1.0.2", "notes": 5})", "invalid type: integer `5`, expected a string"},
      {R"({"version": "1.0.2", "pub_date": "yesterday"})",
       "invalid value for `pub_date`: expected 4 digits for the year at offset 0"},
      {R"({"version": "1.0.2", "signature": "s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version": "1.0.2", "url": null, "platforms": null})",
       "the `url` field was not set on the updater response"},
      {R"({"version": "1.0.2", "url": "https://e.com/"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version": "1.0.2", "url": "https://e.com/", "signature": "s",
           "with_elevated_task": "yes"})",
       "invalid type: string \"yes\", expected a boolean"},
      {R"({"version": "1.0.2", "platforms": []})", "invalid type: sequence, expected a map"},
      {R"({"version": "1.0.2", "platforms": {"a-b": {"url": "https://e.com/"}}})",
       "missing field `signature`"},
      {R"({"version": "1.0.2", "platforms": {"a-b": {"signature": "s"}}})", "missing field `url`"},
      {R"([1])", "invalid type: sequence, expected struct ReleaseDocument"},
  };
  for (const auto& [text, message] : cases) {
    const auto release = decode(text);
    ASSERT_FALSE(release) << text;
    EXPECT_TRUE(release.error().is(UpdateErrorKind::Json)) << text;
    // The table holds the text after the prefix, which is the same for each row.
    EXPECT_EQ(release.error().message, std::string("JSON error: ") + message) << text;
  }
}

TEST(ReleaseDocument, PackageUrlMustBeAbsolute) {
  const auto release = decode(R"({"version": "1.0.2", "url": "/p.zip", "signature": "s"})");
  ASSERT_FALSE(release);
  // Only the start is compared, which leaves the reason after the URL free to change.
  EXPECT_TRUE(release.error().message.starts_with("JSON error: invalid URL `/p.zip`"))
      << release.error().message;
}

}  // namespace
}  // namespace tarvuno::updater
