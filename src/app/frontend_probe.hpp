// Seam: the declaration only; the connection attempt is the system's (posix/).
#pragma once

#include <chrono>

#include "core/url.hpp"

namespace tarvuno::app {

// Whether something accepts connections at the host and port of `url` within `timeout`: the
// sign that the backend serves its pages, not only that it has started.
bool accepts_connections(const Url& url, std::chrono::milliseconds timeout);

}  // namespace tarvuno::app
