#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/semver.hpp"
#include "core/url.hpp"
#include "updater/http_client.hpp"
#include "updater/rfc3339.hpp"

namespace tarvuno::updater {

// The outcome of a successful check, kept by an update flow until it ends.
struct UpdateDescription {
  bool should_update = false;  // the release is newer than the running version
  Version version;
  Version current_version;
  std::optional<DateTime> date;
  std::optional<std::string> body;
  Url download_url;
  std::string signature;
  bool with_elevated_task = false;
  std::vector<HttpHeader> extra_headers;  // sent with the download before its own headers
};

}  // namespace tarvuno::updater
