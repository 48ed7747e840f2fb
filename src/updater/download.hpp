#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "updater/http_client.hpp"
#include "updater/large_buffer.hpp"
#include "updater/package_digest.hpp"
#include "updater/update_description.hpp"

namespace tarvuno::updater {

// The largest update package a download takes in.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;

struct DownloadCallbacks {
  // Once per received chunk, before the chunk is kept: its length and the expected total size
  // from `content-length` (nullopt when missing or not a number).
  std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>
      on_chunk;
  // Once, when the whole body has arrived.
  std::function<void()> on_complete;
};

// Fetches the update package into memory, following at most 5 redirects. The body may hold at
// most `max_bytes`, and no more than its `content-length` when one is given. Errors: HostApi
// when the request or the body fails or is too large (the partial body is dropped), Network
// for a non-2xx status.
// With a `digest`, the package is hashed into it as it arrives.
Result<LargeBuffer> download_update(const UpdateDescription& update,
                                    const HttpClientFactory& make_client,
                                    const DownloadCallbacks& callbacks,
                                    std::uint64_t max_bytes = kMaxPackageBytes,
                                    PackageDigest* digest = nullptr);

// "Download request failed with status: 404 Not Found"
std::string download_status_text(int status);

}  // namespace tarvuno::updater
