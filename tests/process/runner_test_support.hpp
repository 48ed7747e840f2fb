#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "process/hex_text.hpp"
#include "process/runner.hpp"

namespace tarvuno::process {

inline void PrintTo(const Stdout& event, std::ostream* out) {
  *out << "Stdout(" << ::testing::PrintToString(event.line) << ")";
}
inline void PrintTo(const Stderr& event, std::ostream* out) {
  *out << "Stderr(" << ::testing::PrintToString(event.line) << ")";
}
inline void PrintTo(const ErrorEvent& event, std::ostream* out) {
  *out << "Error(" << event.message << ")";
}
inline void PrintTo(const Terminated& event, std::ostream* out) {
  *out << "Terminated(code " << ::testing::PrintToString(event.code) << ", signal "
       << ::testing::PrintToString(event.signal) << ")";
}

namespace testing {

using Events = std::vector<ChildEvent>;

// The test child (process_child) doing `actions` in order.
inline Invocation child(std::vector<std::string> actions) {
  Invocation command = Invocation::of(PROCESS_CHILD_PATH);
  command.args = std::move(actions);
  return command;
}

inline Events drain(runtime::Receiver<ChildEvent>& events) {
  Events received;
  while (std::optional<ChildEvent> event = events.recv()) received.push_back(std::move(*event));
  return received;
}

inline Terminated exited(int code) {
  return Terminated{.code = code, .signal = {}};
}

// What differs between the systems, defined beside each system's own cases.
// How a child ended by `kill` terminates.
Terminated killed();
// The text of a write to a child whose input nobody reads any more.
std::string broken_pipe_text();
// A program that does not exist, and the text of the failure to start it.
std::string missing_program();
std::string missing_program_text();

}  // namespace testing
}  // namespace tarvuno::process
