#pragma once

#include <cstdint>

#include "core/result.hpp"
#include "core/url.hpp"

namespace tarvuno::app {

// What serves the frontend's port where loopback connections reach it.
enum class FrontendOwner {
  Backend,  // the backend or one of its descendants, and nothing else
  Nobody,   // nothing listens yet
};

// Who listens on the port of `frontend`: the backend's process tree (`backend` is its root), or
// nobody yet. Fails, naming the port and the program, when another program listens there too or
// instead, and when the system cannot tell.
Result<FrontendOwner> frontend_owner(const Url& frontend, std::uint32_t backend);

// The kind of the error when another program holds the port.
enum class FrontendTaken { Taken };

}  // namespace tarvuno::app
