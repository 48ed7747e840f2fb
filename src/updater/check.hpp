#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/build_target.hpp"
#include "core/semver.hpp"
#include "updater/http_client.hpp"
#include "updater/update_description.hpp"

namespace tarvuno::updater {

// The largest release document a check reads.
inline constexpr std::size_t kMaxReleaseDocumentBytes = 4 << 20;

struct CheckRequest {
  // URL templates; "{{current_version}}", "{{target}}" and "{{arch}}" are filled in.
  std::vector<std::string> endpoints;
  Version current_version;
  std::string target = std::string(build_target());
  std::string arch = std::string(build_arch());
};

// Asks each endpoint in turn until one answers a release document. UpToDate when an endpoint
// answers 204; TargetNotFound when the document has no package for this platform, newer or not.
Result<UpdateDescription> check_for_update(const CheckRequest& request,
                                           const HttpClientFactory& make_client);

// The request address for one endpoint template.
std::string fill_endpoint(std::string_view endpoint_template, const CheckRequest& request);

}  // namespace tarvuno::updater
