#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_decode.hpp"
#include "updater/update_description.hpp"

namespace tarvuno::updater {

inline const std::string kUpdateEvent = "host://update";
inline const std::string kInstallEvent = "host://update-install";
inline const std::string kStatusEvent = "host://update-status";
inline const std::string kProgressEvent = "host://update-download-progress";
inline const std::string kAvailableEvent = "host://update-available";

// Values of `status` in kStatusEvent.
inline constexpr std::string_view kPending = "PENDING";
inline constexpr std::string_view kDownloaded = "DOWNLOADED";
inline constexpr std::string_view kUpToDate = "UPTODATE";
inline constexpr std::string_view kError = "ERROR";

// {"status", "error"}; error is null unless given. Payloads hold UTF-8 only, so writing them as
// JSON never fails: bytes of an error text that are not UTF-8 are replaced.
json::Json status_payload(std::string_view status, std::optional<std::string> error = {});
// {"chunkLength", "contentLength"}; contentLength is null when unknown.
json::Json progress_payload(std::uint64_t chunk_length,
                            std::optional<std::uint64_t> content_length);
// {"version", "date", "body"}: date as display text or null, body "" without notes.
json::Json available_payload(const UpdateDescription& update);

std::string prompt_title(std::string_view product_name);
std::string prompt_message(std::string_view product_name, const UpdateDescription& update);

}  // namespace tarvuno::updater
