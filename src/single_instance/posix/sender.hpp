#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::single_instance::posix {

enum class Delivery {
  acknowledged,  // the running shell has handled the message
  no_endpoint,   // nothing listens at the path
};

// Connects to the endpoint at `path`, sends one message and waits for its acknowledgement.
// Fails when the endpoint answered the connection but not the message.
Result<Delivery> send_message(const std::string& path, std::uint32_t tag, std::string_view data);

}  // namespace tarvuno::single_instance::posix
