/*
 * Decides whether a page's request to run a program or open a target is allowed, and carries it on
 * if so. A program has to be asked for as a sidecar, be among the external programs and have a
 * scope entry of its own; its arguments are then checked against that entry before the command is
 * built. Opening checks the program name, the path and the scope's pattern before calling the
 * opener. The first check that fails gives the error the page sees.
 */
#include "bridge/modules/shell_policy.hpp"

#include <algorithm>

#include "bridge/message.hpp"

namespace tarvuno::bridge::shell {
namespace {

// Both kinds of separator count on every platform.
constexpr std::string_view kPathSeparators = "/\\";

// "bin/tarvuno" gives "tarvuno", and a path ending in a separator gives an empty name. The result
// is a view into `path`.
std::string_view last_component(std::string_view path) {
  const std::size_t separator = path.find_last_of(kPathSeparators);
  return separator == path.npos ? path : path.substr(separator + 1);
}

// "bin/tarvuno.exe" becomes "bin/tarvuno"; a name that only starts with a dot has no extension.
std::string without_extension(std::string_view program) {
  const std::string_view name = last_component(program);
  const std::size_t dot = name.rfind('.');
  // The dot is looked for in the last component, so "v1.2/tool" is left whole. ".." needs its own
  // test because its last dot is at 1, not 0.
  if (dot == name.npos || dot == 0 || name == "..") return std::string(program);
  // For "bin/tarvuno.exe" that is 15 - (11 - 7) = 11 characters, "bin/tarvuno".
  return std::string(program.substr(0, program.size() - (name.size() - dot)));
}

std::string unexpected_format(const std::string& program) {
  return "Scoped command " + program + " received arguments in an unexpected format";
}

Result<std::vector<std::string>> slot_arguments(const std::vector<ArgumentSlot>& slots,
                                                const std::string& program,
                                                const ExecuteArgs& args) {
  std::vector<std::string> arguments;
  if (const auto* list = std::get_if<std::vector<std::string>>(&args)) {
    // Slots and list share positions: a fixed slot gives its own text and passes over the entry at
    // its index. With the slots "--port" and a digit pattern, ["x", "80"] becomes "--port", "80".
    // Entries beyond the last slot are not passed on.
    for (std::size_t i = 0; i < slots.size(); ++i) {
      if (const auto* fixed = std::get_if<std::string>(&slots[i].rule)) {
        arguments.push_back(*fixed);
        continue;
      }
      const text::Regex& pattern = std::get<text::Regex>(slots[i].rule);
      const std::string position = std::to_string(i);
      if (i >= list->size()) {
        return fail("Scoped command argument at position " + position +
                    " must match regex validation " + pattern.source() + " but it was not found");
      }
      if (!pattern.search((*list)[i])) {
        return fail("Scoped command argument at position " + position +
                    " was found, but failed regex validation " + pattern.source());
      }
      arguments.push_back((*list)[i]);
    }
    return arguments;
  }
  const auto* single = std::get_if<std::string>(&args);
  // Null and an empty string both mean no arguments, which can succeed only if each slot is fixed.
  if (single != nullptr && !single->empty()) return fail(unexpected_format(program));
  for (const ArgumentSlot& slot : slots) {
    const auto* fixed = std::get_if<std::string>(&slot.rule);
    if (fixed == nullptr) return fail(unexpected_format(program));
    arguments.push_back(*fixed);
  }
  return arguments;
}

Result<std::vector<std::string>> arguments_of(const AllowedProgram& allowed,
                                              const ExecuteArgs& args) {
  // Slots that are set but empty still apply and give no arguments; without slots the page's
  // arguments go through as sent.
  if (allowed.slots) return slot_arguments(*allowed.slots, allowed.name, args);
  // The string stays a single argument and is not split at spaces.
  if (const auto* single = std::get_if<std::string>(&args)) return std::vector{*single};
  if (const auto* list = std::get_if<std::vector<std::string>>(&args)) return *list;
  return std::vector<std::string>{};
}

}  // namespace

Result<process::Command> prepare_command(const std::vector<std::string>& external_programs,
                                         const ShellScope& scope, const ProgramRequest& request) {
  // `sidecar` is false by default, so a request without options ends here.
  if (!request.options.sidecar) return fail(not_allowed("shell > execute"));
  const std::string& program = request.program;
  const std::string stem = without_extension(program);
  const auto external =
      std::find_if(external_programs.begin(), external_programs.end(),
                   [&](const std::string& entry) { return entry == program || entry == stem; });
  if (external == external_programs.end()) {
    return fail("sidecar not configured under `" + std::string(kExternalProgramsEntry) +
                "`: " + program);
  }
  const auto allowed =
      std::find_if(scope.programs.begin(), scope.programs.end(),
                   [&](const AllowedProgram& entry) { return entry.name == program; });
  if (allowed == scope.programs.end()) return fail("Scoped command " + program + " not found");
  if (!allowed->sidecar) {
    return fail("The scoped command was called with the improper sidecar flag set");
  }
  std::vector<std::string> arguments = TRY(arguments_of(*allowed, request.args));

  // The name comes from the configured entry, not from the page's text: "bin/tarvuno" gives
  // "tarvuno".
  auto command = process::Command::backend(last_component(*external));
  if (!command) {
    return fail(
        "The scoped sidecar command was validated, but failed to create the path to the "
        "command: " +
        command.error().message);
  }
  command->args = std::move(arguments);
  const CommandOptions& options = request.options;
  command->cwd = options.cwd;
  command->clear_env = options.clear_env;
  command->env = options.env;
  // Has to follow the assignments above, so that the check is given the arguments, folder and
  // environment too.
  TRY(process::check_receivable(*command));
  if (options.encoding) {
    command->encoding = text::Encoding::for_label(*options.encoding);
    // An unknown label is an error and does not fall back to a default; without a label the
    // command's encoding is left as it was.
    if (!command->encoding) return fail("unknown encoding " + *options.encoding);
  }
  return command;
}

Result<void> open_target(const ShellScope& scope, const DesktopOpener& open,
                         const std::string& path, const std::optional<std::string>& with) {
  // Stays empty when the page names no program, and is passed to the opener that way.
  std::optional<desktop::OpenWith> program;
  if (with) {
    program = desktop::open_with_named(*with);
    if (!program) return fail("unknown program name: " + *with);
  }
  const std::string failed = "shell error: failed to open: ";
  if (auto receivable = process::check_receivable_argument(0, path); !receivable) {
    return fail(failed + receivable.error().message);
  }
  // The pattern is applied only if the scope has one, and after the path has passed the check
  // above.
  if (scope.open && !scope.open->search(path)) {
    return fail(failed +
                "Scoped command argument at position 0 was found, but failed regex validation " +
                scope.open->source());
  }
  if (auto opened = open(path, program); !opened) {
    return fail(failed + "Scoped shell IO error: " + opened.error().message);
  }
  return {};
}

}  // namespace tarvuno::bridge::shell
