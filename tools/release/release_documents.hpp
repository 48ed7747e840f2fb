#pragma once

#include <optional>
#include <string>

#include "core/semver.hpp"

namespace tarvuno::release {

// What a release document says of one release.
struct ReleaseFields {
  Version version;
  std::string notes;
  std::optional<std::string> pub_date;  // RFC 3339
  std::string platform_key;             // "windows-x86_64"
  std::string url;                      // where the package is downloaded from
  std::string signature;                // Base64 of the package's .minisig file
  bool with_elevated_task = false;
};

// The document with the package at the top level.
std::string single_platform_document(const ReleaseFields& fields);

// The document with the package under `platforms`, keyed by the platform key.
std::string multi_platform_document(const ReleaseFields& fields);

}  // namespace tarvuno::release
