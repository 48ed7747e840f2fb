#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/modules/shell_commands.hpp"
#include "bridge/modules/shell_scope.hpp"
#include "core/result.hpp"
#include "process/command.hpp"

namespace tarvuno::bridge::shell {

// How the refusal of a program outside the external programs names their configuration entry.
inline constexpr std::string_view kExternalProgramsEntry = "external_programs";

// Checks a request to run a program, in this order: only sidecars are run; the program is one of
// the `external_programs` (as sent, or without the extension of its last component); the scope
// allows it, as a sidecar; its arguments pass the scope's rule. Then builds the command for the
// program's file beside the shell, with the request's options. The first check that fails gives
// the refusal text the page sees.
Result<process::Command> prepare_command(const std::vector<std::string>& external_programs,
                                         const ShellScope& scope, const ProgramRequest& request);

}  // namespace tarvuno::bridge::shell
