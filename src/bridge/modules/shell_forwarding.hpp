#pragma once

#include <cstdint>
#include <string>

#include "bridge/callback_stream.hpp"
#include "bridge/modules/shell_children.hpp"
#include "process/command.hpp"
#include "runtime/channel.hpp"

namespace tarvuno::bridge::shell {

// What the page's callback gets for one event, as compact JSON: `event` ("Stdout", "Stderr",
// "Error", "Terminated") and `payload` (the line, the error text, or `code` and `signal`).
std::string child_event_message(const process::CommandEvent& event);

// Hands a child's events to the page in the runner's order until the stream ends; waits while
// the page is behind. A child that terminates leaves the table (its entry `serial`) before the
// page hears of it. Once the page is gone the events are still read, and dropped.
void forward_child_events(runtime::Receiver<process::CommandEvent> events, ChildTable& table,
                          std::uint32_t pid, std::uint64_t serial, CallbackStream& stream);

}  // namespace tarvuno::bridge::shell
