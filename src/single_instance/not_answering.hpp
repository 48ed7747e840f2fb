#pragma once

#include <string>
#include <string_view>

namespace tarvuno::single_instance {

// The exit code of a launch that the running shell did not answer.
inline constexpr int kNotAnsweringExitCode = 1;

// What the person is told when the running shell does not take a launch's hand-off.
std::string not_answering_message(std::string_view product);

// For `Role::not_answering`: logs it on standard error, tells the person in a message dialog
// and ends the process with kNotAnsweringExitCode. Nothing of this launch has started: no
// window, no backend. On the thread that set up the UI toolkit, before any event loop runs.
[[noreturn]] void leave_not_answering(std::string_view product);

}  // namespace tarvuno::single_instance
