/*
 * Turns the release server's JSON into a ReleaseDocument and answers which package belongs to a
 * platform. decode reads the version, notes and date first, then takes either the `platforms` map
 * or the top-level package, never both. Each decoding step goes through in_document or json_error,
 * so failures surface as Json update errors, and TRY ends the decoding at the first one.
 */
#include "updater/release_document.hpp"

#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

// A decoding step whose failure is the document's: a Json update error with the same text.
template <class T>
Result<T> in_document(Result<T> decoded) {
  if (!decoded) return std::unexpected(json_error(decoded.error().message));
  return decoded;
}

Result<Version> decode_version(const json::Fields& fields) {
  // `name` stands in only when `version` is absent; with neither present, `version` is requested,
  // so the error names the preferred field.
  const char* name =
      fields.find("version") == nullptr && fields.find("name") != nullptr ? "name" : "version";
  const std::string text = TRY(in_document(fields.required<std::string>(name)));
  // Every leading lowercase v is dropped, so "v1.2.0" and "vv1.2.0" both parse as 1.2.0.
  std::string_view version = text;
  while (version.starts_with('v')) version.remove_prefix(1);
  return in_document(Version::parse(version));
}

Result<bool> decode_elevated_task(const json::Fields& fields) {
  return TRY(in_document(fields.optional<bool>("with_elevated_task"))).value_or(false);
}

Result<PackageLocation> decode_platform_entry(const json::Json& value) {
  const auto fields = TRY(in_document(json::Fields::of(value, "PlatformEntry")));
  const std::string url = TRY(in_document(fields.required<std::string>("url")));
  Url parsed_url = TRY(in_document(Url::parse(url)));
  std::string signature = TRY(in_document(fields.required<std::string>("signature")));
  const bool elevated = TRY(decode_elevated_task(fields));
  return PackageLocation{std::move(parsed_url), std::move(signature), elevated};
}

Result<PackageLocation> decode_top_level_package(const json::Fields& fields) {
  const auto url = TRY(in_document(fields.optional<std::string>("url")));
  if (!url) {
    return std::unexpected(json_error("the `url` field was not set on the updater response"));
  }
  Url parsed_url = TRY(in_document(Url::parse(*url)));
  auto signature = TRY(in_document(fields.optional<std::string>("signature")));
  if (!signature) {
    return std::unexpected(json_error("the `signature` field was not set on the updater response"));
  }
  const bool elevated = TRY(decode_elevated_task(fields));
  return PackageLocation{std::move(parsed_url), std::move(*signature), elevated};
}

}  // namespace

Result<ReleaseDocument> ReleaseDocument::decode(const json::Json& document) {
  const auto fields = TRY(in_document(json::Fields::of(document, "ReleaseDocument")));
  ReleaseDocument release;
  release.version = TRY(decode_version(fields));
  release.notes = TRY(in_document(fields.optional<std::string>("notes")));
  if (const auto pub_date = TRY(in_document(fields.optional<std::string>("pub_date")))) {
    auto date = DateTime::parse_rfc3339(*pub_date);
    if (!date) {
      return std::unexpected(json_error("invalid value for `pub_date`: " + date.error().message));
    }
    release.pub_date = *date;
  }

  const json::Json* platforms = fields.find("platforms");
  // An explicit null counts as absent, which sends the document down the single-package path.
  if (platforms == nullptr || platforms->is_null()) {
    release.package = TRY(decode_top_level_package(fields));
    return release;
  }
  if (!platforms->is_object())
    return std::unexpected(json_error(json::invalid_type(*platforms, "a map").message));
  // Every entry is decoded, not just the running platform's, so one malformed entry fails the
  // whole document.
  for (const auto& [key, entry] : platforms->items()) {
    PackageLocation package = TRY(decode_platform_entry(entry));
    release.platforms.insert_or_assign(key, std::move(package));
  }
  return release;
}

Result<PackageLocation> ReleaseDocument::package_for(std::string_view platform_key) const {
  // A single-package document gives the same package for any key; the key is looked up only in
  // multi-platform documents.
  if (package) return *package;
  const auto found = platforms.find(platform_key);
  if (found == platforms.end()) return std::unexpected(target_not_found_error(platform_key));
  return found->second;
}

}  // namespace tarvuno::updater
