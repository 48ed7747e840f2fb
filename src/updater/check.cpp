/*
 * Finds out whether an update exists by asking a list of endpoints for a release document.
 * ask_endpoint downloads and decodes one answer and reduces it to an outcome, and the loop in
 * check_for_update either ends on that outcome or moves to the next endpoint. The first usable
 * document ends the search; its package for this platform is then looked up and its version
 * compared with the current one.
 */
#include "updater/check.hpp"

#include "core/executable_path.hpp"
#include "core/json_decode.hpp"
#include "updater/release_document.hpp"
#include "updater/update_error.hpp"

namespace tarvuno::updater {
namespace {

// The search resumes behind the inserted value, so a value that contains the placeholder itself
// cannot make the loop run forever.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

// Redirects the check follows, as the HTTP layer of the shell does by default.
constexpr int kMaxRedirects = 10;

bool is_success(int status) {
  return status >= 200 && status <= 299;
}

// What asking one endpoint gave: a document, or a reason to stop or to go on.
struct EndpointAnswer {
  // Stop and Remember must carry `error`, and Release must carry `release`; check_for_update reads
  // them without testing. Skip carries neither.
  enum class Outcome { Release, Stop, Skip, Remember } outcome;
  std::optional<ReleaseDocument> release;
  std::optional<Error> error;
};

EndpointAnswer ask_endpoint(HttpClient& client, const std::string& address) {
  if (auto url = Url::parse(address); !url) {
    return {EndpointAnswer::Outcome::Stop, {}, host_api_error(url.error().message)};
  }
  int status = 0;
  bool head_seen = false;
  std::string body;
  const HttpHandlers handlers{
      .on_head = [&](const HttpResponseHead& head) -> Result<bool> {
        head_seen = true;
        status = head.status;
        // False declines the body. A refused status or a 204 then has nothing to collect, and the
        // status alone decides further down.
        return is_success(status) && status != 204;
      },
      .on_chunk = [&](std::span<const std::uint8_t> chunk) -> Result<void> {
        // The body never exceeds the limit, so this subtraction cannot wrap, and an oversized
        // chunk is refused before it is stored.
        if (chunk.size() > kMaxReleaseDocumentBytes - body.size()) {
          return std::unexpected(
              host_api_error("the release document is larger than the limit of " +
                             std::to_string(kMaxReleaseDocumentBytes) + " bytes"));
        }
        body.append(chunk.begin(), chunk.end());
        return {};
      },
  };
  const HttpRequest request{
      .url = address,
      .headers = {{"accept", "application/json"}, {"user-agent", "host/updater"}},
  };
  if (auto response = http_get(client, request, kMaxRedirects, handlers); !response) {
    // A body that breaks off is a failure of the HTTP layer; a request that never got an
    // answer leaves the next endpoint to try.
    if (head_seen) return {EndpointAnswer::Outcome::Stop, {}, response.error()};
    return {EndpointAnswer::Outcome::Skip, {}, {}};
  }
  if (!is_success(status)) return {EndpointAnswer::Outcome::Skip, {}, {}};
  // 204 also counts as a success, so it has to be caught before the parser, which would report the
  // empty body as a decoding error.
  if (status == 204) return {EndpointAnswer::Outcome::Stop, {}, up_to_date_error()};

  auto document = json::parse(body);
  if (!document) {
    return {EndpointAnswer::Outcome::Stop,
            {},
            host_api_error("error decoding response body: " + document.error().message)};
  }
  auto release = ReleaseDocument::decode(*document);
  // Valid JSON that is not a usable release document does not end the check: another endpoint may
  // still have a good one, and this error is reported only if none does.
  if (!release) return {EndpointAnswer::Outcome::Remember, {}, release.error()};
  return {EndpointAnswer::Outcome::Release, std::move(*release), {}};
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint_template, const CheckRequest& request) {
  std::string address(endpoint_template);
  replace_all(address, "{{current_version}}", request.current_version.to_string());
  replace_all(address, "{{target}}", request.target);
  replace_all(address, "{{arch}}", request.arch);
  return address;
}

Result<UpdateDescription> check_for_update(const CheckRequest& request,
                                           const HttpClientFactory& make_client) {
  if (request.endpoints.empty()) {
    return std::unexpected(builder_error("Unable to check update, `url` is required."));
  }
  // The path itself is not used here; the check just fails early, before any request, when it
  // cannot be determined.
  if (const auto& executable = current_executable(); !executable) {
    return std::unexpected(io_error(executable.error().message));
  }
  auto client = TRY(make_client());

  std::optional<Error> remembered;
  std::optional<ReleaseDocument> release;
  for (const std::string& endpoint : request.endpoints) {
    EndpointAnswer answer = ask_endpoint(*client, fill_endpoint(endpoint, request));
    if (answer.outcome == EndpointAnswer::Outcome::Stop) return std::unexpected(*answer.error);
    // A later undecodable document replaces the earlier error, while a skipped endpoint leaves it
    // in place.
    if (answer.outcome == EndpointAnswer::Outcome::Remember) remembered = answer.error;
    if (answer.outcome == EndpointAnswer::Outcome::Release) {
      // An error kept from an earlier endpoint would otherwise win below, where it is tested
      // before the release.
      remembered.reset();
      release = std::move(answer.release);
      break;
    }
  }
  if (remembered) return std::unexpected(*remembered);
  // Reached when every endpoint was skipped.
  if (!release) return std::unexpected(release_not_found_error());

  auto package = TRY(release->package_for(platform_key(request.target, request.arch)));
  // A release that is not newer is still described in full, with should_update false, rather than
  // reported as an error.
  return UpdateDescription{
      .should_update = release->version > request.current_version,
      .version = release->version,
      .current_version = request.current_version,
      .date = release->pub_date,
      .body = release->notes,
      .download_url = std::move(package.url),
      .signature = std::move(package.signature),
      .with_elevated_task = package.with_elevated_task,
      .extra_headers = {},
  };
}

}  // namespace tarvuno::updater
