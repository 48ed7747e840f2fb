#include "updater/release_document.hpp"

#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

template <class T>
std::unexpected<Error> as_json_error(const Result<T>& failed) {
  return std::unexpected(json_error(failed.error().message));
}

Result<Version> decode_version(const json::Fields& fields) {
  const char* name =
      fields.find("version") == nullptr && fields.find("name") != nullptr ? "name" : "version";
  auto text = fields.required<std::string>(name);
  if (!text) return as_json_error(text);
  std::string_view version = *text;
  while (version.starts_with('v')) version.remove_prefix(1);
  auto parsed = Version::parse(version);
  if (!parsed) return as_json_error(parsed);
  return parsed;
}

Result<Url> decode_url(const std::string& text) {
  auto url = Url::parse(text);
  if (!url) return as_json_error(url);
  return url;
}

Result<bool> decode_elevated_task(const json::Fields& fields) {
  auto flag = fields.optional<bool>("with_elevated_task");
  if (!flag) return as_json_error(flag);
  return flag->value_or(false);
}

Result<PackageLocation> decode_platform_entry(const json::Json& value) {
  auto fields = json::Fields::of(value, "PlatformEntry");
  if (!fields) return as_json_error(fields);
  auto url_text = fields->required<std::string>("url");
  if (!url_text) return as_json_error(url_text);
  auto url = decode_url(*url_text);
  if (!url) return std::unexpected(url.error());
  auto signature = fields->required<std::string>("signature");
  if (!signature) return as_json_error(signature);
  auto elevated = decode_elevated_task(*fields);
  if (!elevated) return std::unexpected(elevated.error());
  return PackageLocation{std::move(*url), std::move(*signature), *elevated};
}

Result<PackageLocation> decode_top_level_package(const json::Fields& fields) {
  auto url_text = fields.optional<std::string>("url");
  if (!url_text) return as_json_error(url_text);
  if (!*url_text) {
    return std::unexpected(json_error("the `url` field was not set on the updater response"));
  }
  auto url = decode_url(**url_text);
  if (!url) return std::unexpected(url.error());
  auto signature = fields.optional<std::string>("signature");
  if (!signature) return as_json_error(signature);
  if (!*signature) {
    return std::unexpected(json_error("the `signature` field was not set on the updater response"));
  }
  auto elevated = decode_elevated_task(fields);
  if (!elevated) return std::unexpected(elevated.error());
  return PackageLocation{std::move(*url), std::move(**signature), *elevated};
}

}  // namespace

Result<ReleaseDocument> ReleaseDocument::decode(const json::Json& document) {
  auto fields = json::Fields::of(document, "ReleaseDocument");
  if (!fields) return as_json_error(fields);
  ReleaseDocument release;

  auto version = decode_version(*fields);
  if (!version) return std::unexpected(version.error());
  release.version = std::move(*version);

  auto notes = fields->optional<std::string>("notes");
  if (!notes) return as_json_error(notes);
  release.notes = std::move(*notes);

  auto pub_date = fields->optional<std::string>("pub_date");
  if (!pub_date) return as_json_error(pub_date);
  if (*pub_date) {
    auto date = DateTime::parse_rfc3339(**pub_date);
    if (!date) {
      return std::unexpected(json_error("invalid value for `pub_date`: " + date.error().message));
    }
    release.pub_date = *date;
  }

  const json::Json* platforms = fields->find("platforms");
  if (platforms == nullptr || platforms->is_null()) {
    auto package = decode_top_level_package(*fields);
    if (!package) return std::unexpected(package.error());
    release.package = std::move(*package);
    return release;
  }
  if (!platforms->is_object())
    return std::unexpected(json_error(json::invalid_type(*platforms, "a map").message));
  for (const auto& [key, entry] : platforms->items()) {
    auto package = decode_platform_entry(entry);
    if (!package) return std::unexpected(package.error());
    release.platforms.insert_or_assign(key, std::move(*package));
  }
  return release;
}

Result<PackageLocation> ReleaseDocument::package_for(std::string_view platform_key) const {
  if (package) return *package;
  const auto found = platforms.find(platform_key);
  if (found == platforms.end()) return std::unexpected(target_not_found_error(platform_key));
  return found->second;
}

}  // namespace tarvuno::updater
