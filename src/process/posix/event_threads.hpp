#pragma once

#include <memory>
#include <optional>

#include "core/posix/unique_fd.hpp"
#include "process/command.hpp"
#include "process/posix/process.hpp"
#include "runtime/channel.hpp"
#include "text/encoding.hpp"

namespace tarvuno::process {

// Starts the two output readers and the waiter of a registered child. The waiter sends
// `Terminated` (and unregisters the child) only after both readers have delivered their last
// line; the stream ends when all three threads are done.
void start_event_threads(std::shared_ptr<Process> process, UniqueFd output, UniqueFd error,
                         const std::optional<text::Encoding>& encoding,
                         runtime::Sender<CommandEvent> events);

}  // namespace tarvuno::process
