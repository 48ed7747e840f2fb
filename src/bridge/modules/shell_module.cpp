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

void answer(Resolver& resolver, const Result<void>& outcome) {
  if (outcome) {
    resolver.resolve(nullptr);
  } else {
    resolver.reject(outcome.error().message);
  }
}

ModuleCommand execute_and_return(Settings settings, shell::ExecuteAndReturn command) {
  return {.run =
              [settings = std::move(settings), command = std::move(command)](const ModuleContext&,
                                                                             Resolver resolver) {
                auto output = [&]() -> Result<process::Output> {
                  const process::Command prepared = TRY(shell::prepare_command(
                      settings->external_programs, settings->scope, command.request));
                  return process::run_to_completion(prepared);
                }();
                if (!output) {
                  resolver.reject(output.error().message);
                  return;
                }
                json::Json reply = json::Json::object();
                reply["code"] = optional_number(output->code);
                reply["signal"] = optional_number(output->signal);
                reply["stdout"] = std::move(output->stdout_text);
                reply["stderr"] = std::move(output->stderr_text);
                resolver.resolve(reply);
              },
          .blocking = true};
}

ModuleCommand execute(Settings settings, Children children, shell::Execute command) {
  return {.run = [settings = std::move(settings), children = std::move(children),
                  command = std::move(command)](const ModuleContext& context, Resolver resolver) {
    auto started = [&]() -> Result<process::Started> {
      const process::Command prepared = TRY(
          shell::prepare_command(settings->external_programs, settings->scope, command.request));
      return process::start(prepared);
    }();
    if (!started) {
      resolver.reject(started.error().message);
      return;
    }
    const std::uint32_t pid = started->child.pid();
    const std::uint64_t serial = children->insert(std::move(started->child));
    auto stream = CallbackStream::create(context.window, resolver.document(), command.on_event_fn);
    context.runtime.spawn_blocking(
        [events = std::move(started->events), children, pid, serial, stream]() mutable {
          shell::forward_child_events(std::move(events), *children, pid, serial, *stream);
        });
    resolver.resolve(pid);
  }};
}

ModuleCommand stdin_write(Children children, shell::StdinWrite command) {
  // A child that does not read its input keeps the write waiting.
  return {.run =
              [children = std::move(children), command = std::move(command)](const ModuleContext&,
                                                                             Resolver resolver) {
                answer(resolver, children->write(command.pid, command.bytes));
              },
          .blocking = true};
}

ModuleCommand kill_child(Children children, shell::KillChild command) {
  return {
      .run = [children = std::move(children), command](const ModuleContext&, Resolver resolver) {
        answer(resolver, children->kill(command.pid));
      }};
}

ModuleCommand open_target(Settings settings, shell::Open command) {
  // The desktop may take its time finding and starting a handler.
  return {.run =
              [settings = std::move(settings), command = std::move(command)](const ModuleContext&,
                                                                             Resolver resolver) {
                std::optional<desktop::OpenWith> with;
                if (command.with) {
                  with = desktop::open_with_named(*command.with);
                  if (!with) {
                    resolver.reject("unknown program name: " + *command.with);
                    return;
                  }
                }
                const std::string failed = "shell error: failed to open: ";
                const std::optional<text::Regex>& pattern = settings->scope.open;
                if (pattern && !pattern->search(command.path)) {
                  resolver.reject(failed +
                                  "Scoped command argument at position 0 was found, but failed "
                                  "regex validation " +
                                  pattern->source());
                  return;
                }
                if (auto opened = settings->open(command.path, with); !opened) {
                  resolver.reject(failed + "Scoped shell IO error: " + opened.error().message);
                  return;
                }
                resolver.resolve(nullptr);
              },
          .blocking = true};
}

}  // namespace

ShellModule::ShellModule(ShellSettings settings)
    : settings_(std::make_shared<const ShellSettings>(std::move(settings))),
      children_(std::make_shared<shell::ChildTable>()) {}

ShellModule::~ShellModule() = default;

Result<ModuleCommand> ShellModule::decode(const json::Json& message) const {
  shell::ShellCommand command = TRY(shell::decode_shell_command(message));
  return std::visit(
      [&](auto& decoded) -> ModuleCommand {
        using Decoded = std::decay_t<decltype(decoded)>;
        if constexpr (std::is_same_v<Decoded, shell::ExecuteAndReturn>) {
          return execute_and_return(settings_, std::move(decoded));
        } else if constexpr (std::is_same_v<Decoded, shell::Execute>) {
          return execute(settings_, children_, std::move(decoded));
        } else if constexpr (std::is_same_v<Decoded, shell::StdinWrite>) {
          return stdin_write(children_, std::move(decoded));
        } else if constexpr (std::is_same_v<Decoded, shell::KillChild>) {
          return kill_child(children_, decoded);
        } else {
          static_assert(std::is_same_v<Decoded, shell::Open>);
          return open_target(settings_, std::move(decoded));
        }
      },
      command);
}

}  // namespace tarvuno::bridge
