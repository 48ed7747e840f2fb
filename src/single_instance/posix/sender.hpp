#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "single_instance/posix/socket_io.hpp"

namespace tarvuno::single_instance::posix {

enum class Delivery {
  acknowledged,  // the running shell has handled the message
  no_endpoint,   // nothing listens at the path
  unanswered,  // something listens there but had not taken and answered the message by the deadline
};

// Connects to the endpoint at `path`, sends one message and waits for its acknowledgement, all
// by `deadline`. Fails when the endpoint closed the connection without acknowledging.
Result<Delivery> send_message(const std::string& path, std::uint32_t tag, std::string_view data,
                              Deadline deadline);

}  // namespace tarvuno::single_instance::posix
