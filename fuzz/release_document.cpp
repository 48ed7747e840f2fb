// The release server's answer, parsed and decoded as the update check does, and the payloads
// pages then receive (dumped strictly, as the event slots do).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/build_target.hpp"
#include "core/fatal.hpp"
#include "core/json_decode.hpp"
#include "updater/release_document.hpp"
#include "updater/update_events.hpp"

using namespace tarvuno;

// Both ways to fail, text that is not JSON and JSON that does not decode, still build a status
// payload from the error message and dump it, so whatever a message takes from the input meets the
// strict dump too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto document = json::parse(input);
  if (!document) {
    (void)updater::status_payload(updater::kError, document.error().message).dump();
    return 0;
  }
  auto release = updater::ReleaseDocument::decode(*document);
  if (!release) {
    (void)updater::status_payload(updater::kError, release.error().message).dump();
    return 0;
  }
  CHECK(!(release->package && !release->platforms.empty()),
        "a release has both a top-level package and platforms");
  // The second parse may itself fail, so the result is tested before it is dereferenced.
  auto version = Version::parse(release->version.to_string());
  CHECK(version && *version == release->version, "the release version does not read back");

  // Only a release with a package for the platform of this very build goes on to the available
  // payload; the others end here.
  auto package = release->package_for(platform_key(build_target(), build_arch()));
  if (!package) return 0;
  updater::UpdateDescription update;
  update.version = release->version;
  update.date = release->pub_date;
  update.body = release->notes;
  (void)updater::available_payload(update).dump();
  return 0;
}
