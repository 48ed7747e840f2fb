#include "bridge/modules/shell_module.hpp"

#include <type_traits>
#include <variant>

#include "bridge/callback_stream.hpp"
#include "bridge/modules/shell_children.hpp"
#include "bridge/modules/shell_commands.hpp"
#include "bridge/modules/shell_forwarding.hpp"
#include "bridge/modules/shell_preparation.hpp"
#include "process/runner.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::bridge {
namespace {

using Settings = std::shared_ptr<const ShellSettings>;
using Children = std::shared_ptr<shell::ChildTable>;

json::Json optional_number(const std::optional<std::int32_t>& number) {
  return number ? json::Json(*number) : json::Json(nullptr);
}

void answer(Resolver& resolver, const Result<json::Json>& outcome) {
  if (outcome) {
    resolver.resolve(*outcome);
  } else {
    resolver.reject(outcome.error().message);
  }
}

Result<json::Json> null_or_error(const Result<void>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return nullptr;
}

Result<json::Json> run_to_completion(const ShellSettings& settings,
                                     const shell::ProgramRequest& request) {
  const process::Command command =
      TRY(shell::prepare_command(settings.external_programs, settings.scope, request));
  process::Output output = TRY(process::run_to_completion(command));
  json::Json reply = json::Json::object();
  reply["code"] = optional_number(output.code);
  reply["signal"] = optional_number(output.signal);
  reply["stdout"] = std::move(output.stdout_text);
  reply["stderr"] = std::move(output.stderr_text);
  return reply;
}

// Starts the child, enters it in the table and hands its events to the page's callback from a
// task of their own, which is running before the page hears the pid.
Result<json::Json> start_child(const ShellSettings& settings, const Children& children,
                               const shell::Execute& request, const ModuleContext& context,
                               std::uint64_t document) {
  const process::Command command =
      TRY(shell::prepare_command(settings.external_programs, settings.scope, request.request));
  process::Started started = TRY(process::start(command));
  const std::uint32_t pid = started.child.pid();
  const std::uint64_t serial = children->insert(std::move(started.child));
  auto stream = CallbackStream::create(context.window, document, request.on_event_fn);
  context.runtime.spawn_blocking(
      [events = std::move(started.events), children, pid, serial, stream]() mutable {
        shell::forward_child_events(std::move(events), *children, pid, serial, *stream);
      });
  return pid;
}

Result<json::Json> open_target(const ShellSettings& settings, const shell::Open& request) {
  std::optional<desktop::OpenWith> with;
  if (request.with) {
    with = desktop::open_with_named(*request.with);
    if (!with) return fail("unknown program name: " + *request.with);
  }
  const std::string failed = "shell error: failed to open: ";
  const std::optional<text::Regex>& pattern = settings.scope.open;
  if (pattern && !pattern->search(request.path)) {
    return fail(failed +
                "Scoped command argument at position 0 was found, but failed regex validation " +
                pattern->source());
  }
  if (auto opened = settings.open(request.path, with); !opened) {
    return fail(failed + "Scoped shell IO error: " + opened.error().message);
  }
  return nullptr;
}

}  // namespace

ShellModule::ShellModule(ShellSettings settings)
    : settings_(std::make_shared<const ShellSettings>(std::move(settings))),
      children_(std::make_shared<shell::ChildTable>()) {}

ShellModule::~ShellModule() = default;

Result<ModuleCommand> ShellModule::decode(const json::Json& message) const {
  shell::ShellCommand command = TRY(shell::decode_shell_command(message));
  Settings settings = settings_;
  Children children = children_;
  return std::visit(
      [&](auto& decoded) -> ModuleCommand {
        using Decoded = std::decay_t<decltype(decoded)>;
        auto run = [settings, children, decoded = std::move(decoded)](const ModuleContext& context,
                                                                      Resolver resolver) {
          if constexpr (std::is_same_v<Decoded, shell::ExecuteAndReturn>) {
            answer(resolver, run_to_completion(*settings, decoded.request));
          } else if constexpr (std::is_same_v<Decoded, shell::Execute>) {
            answer(resolver,
                   start_child(*settings, children, decoded, context, resolver.document()));
          } else if constexpr (std::is_same_v<Decoded, shell::StdinWrite>) {
            answer(resolver, null_or_error(children->write(decoded.pid, decoded.bytes)));
          } else if constexpr (std::is_same_v<Decoded, shell::KillChild>) {
            answer(resolver, null_or_error(children->kill(decoded.pid)));
          } else {
            static_assert(std::is_same_v<Decoded, shell::Open>);
            answer(resolver, open_target(*settings, decoded));
          }
        };
        // Running to completion and writing wait on a child, and the desktop may take its time
        // finding and starting a handler.
        constexpr bool blocking = std::is_same_v<Decoded, shell::ExecuteAndReturn> ||
                                  std::is_same_v<Decoded, shell::StdinWrite> ||
                                  std::is_same_v<Decoded, shell::Open>;
        return ModuleCommand{.run = std::move(run),
                             .affinity = blocking ? Affinity::Blocking : Affinity::Pool};
      },
      command);
}

}  // namespace tarvuno::bridge
