#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/json_decode.hpp"
#include "core/semver.hpp"
#include "core/url.hpp"
#include "updater/rfc3339.hpp"

namespace tarvuno::updater {

// Where one platform's update package lies and how it is signed.
struct PackageLocation {
  Url url;
  std::string signature;  // Base64 of a minisign .sig file
  bool with_elevated_task = false;
};

// The release server's answer, single-platform (package at the top level) or multi-platform
// (packages under `platforms`, which then wins over the top level).
struct ReleaseDocument {
  Version version;
  std::optional<std::string> notes;
  std::optional<DateTime> pub_date;
  std::map<std::string, PackageLocation, std::less<>> platforms;
  std::optional<PackageLocation> package;  // set exactly when the document has no `platforms`

  // Failures are Json update errors carrying the decoder's text.
  static Result<ReleaseDocument> decode(const json::Json& document);

  // The package for `platform_key`; TargetNotFound when a multi-platform document lacks it.
  Result<PackageLocation> package_for(std::string_view platform_key) const;
};

}  // namespace tarvuno::updater
