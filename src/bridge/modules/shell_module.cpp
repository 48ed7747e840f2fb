/*
 * Decodes the Shell commands a page sends and carries them out: running a program to its end,
 * starting one with streamed events, writing to it, killing it, or opening a target. Decoding
 * happens first and yields a callable with the affinity it should run under; the callable does the
 * work later and settles the page's request through its resolver. Commands share the settings,
 * which are constant, and one table of children, so a pid answered by an execute can be used by
 * later writes and kills. Both are held by shared pointers that the callables copy.
 */
#include "bridge/modules/shell_module.hpp"

#include <type_traits>
#include <utility>

#include "bridge/callback_stream.hpp"
#include "bridge/modules/shell_children.hpp"
#include "process/runner.hpp"
#include "runtime/runtime.hpp"

namespace tarvuno::bridge {
namespace shell {
namespace {

using json::Json;

// Null, a string and an array of strings map to the three alternatives of ExecuteArgs. An empty
// array stays a list and is not turned into none.
Result<ExecuteArgs> execute_args(const Json& value) {
  if (value.is_null()) return ExecuteArgs{};
  if (value.is_string()) return ExecuteArgs{value.get<std::string>()};
  // Whatever went wrong inside the array, the page is told of a mismatch of the whole value.
  if (auto list = json::as<std::vector<std::string>>(value)) return ExecuteArgs{std::move(*list)};
  return std::unexpected(json::untagged_mismatch("ExecuteArgs"));
}

// A string gives its own bytes, an array one byte for each number; an empty array gives an empty
// buffer.
Result<std::string> buffer(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string bytes;
    bytes.reserve(value.size());
    for (const Json& item : value) {
      // Both tests come before the cast to char, which would otherwise wrap 256 to 0.
      if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
        return std::unexpected(json::untagged_mismatch("Buffer"));
      }
      bytes += static_cast<char>(item.get<std::uint64_t>());
    }
    return bytes;
  }
  return std::unexpected(json::untagged_mismatch("Buffer"));
}

Result<std::string> path_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(json::invalid_type(value, "path string"));
  return value.get<std::string>();
}

// `env`: null clears the environment, an object adds its variables.
json::Field environment(CommandOptions& options) {
  // The field holds a reference to `options`, so it has to be read while that object is alive.
  return json::Field("env", [&options](const Json& value) -> Result<void> {
    if (value.is_null()) {
      options.clear_env = true;
      return {};
    }
    if (!value.is_object()) return std::unexpected(json::invalid_type(value, "a map"));
    for (const auto& entry : value.items()) {
      // The first variable whose value is not a string ends the decoding with its error.
      options.env[entry.key()] = TRY(json::as<std::string>(entry.value()));
    }
    return {};
  });
}

Result<CommandOptions> command_options(const Json& value) {
  const json::Fields fields = TRY(json::Fields::of(value, "CommandOptions"));
  // Starts from the defaults, which stay for fields the page left out: no sidecar, inherited
  // environment, no folder or encoding.
  CommandOptions options;
  TRY(fields.read({
      json::field("sidecar", options.sidecar),
      json::field("cwd", options.cwd, path_string),
      environment(options),
      json::field("encoding", options.encoding),
  }));
  return options;
}

// The fields of a request to run a program, which "execute" adds its callback to.
std::vector<json::Field> program_request(ProgramRequest& request) {
  // The fields write into `request` through references, so the caller keeps it in place until they
  // have been read.
  std::vector<json::Field> fields;
  fields.push_back(json::field("program", request.program).required());
  // Required, yet null is a valid value: it means no arguments.
  fields.push_back(json::field("args", request.args, execute_args).required());
  fields.push_back(json::field("options", request.options, command_options));
  return fields;
}

}  // namespace

Result<ShellCommand> decode_shell_command(const Json& message) {
  const json::Tagged command =
      TRY(json::tagged(message, "ShellCommand", "cmd",
                       {"executeAndReturn", "execute", "stdinWrite", "killChild", "open"}));
  const json::Fields& fields = command.fields;
  if (command.variant == "executeAndReturn") {
    ExecuteAndReturn decoded;
    TRY(fields.read(program_request(decoded.request)));
    return decoded;
  }
  if (command.variant == "execute") {
    Execute decoded;
    std::vector<json::Field> wanted = program_request(decoded.request);
    wanted.push_back(json::field("onEventFn", decoded.on_event_fn).required());
    TRY(fields.read(wanted));
    return decoded;
  }
  if (command.variant == "stdinWrite") {
    StdinWrite decoded;
    TRY(fields.read({
        json::field("pid", decoded.pid).required(),
        json::field("buffer", decoded.bytes, buffer).required(),
    }));
    return decoded;
  }
  if (command.variant == "killChild") {
    KillChild decoded;
    TRY(fields.read({json::field("pid", decoded.pid).required()}));
    return decoded;
  }
  // The tags above have returned, so this is the remaining one, "open".
  Open decoded;
  TRY(fields.read({
      json::field("path", decoded.path).required(),
      json::field("with", decoded.with),
  }));
  return decoded;
}

}  // namespace shell

namespace {

using Settings = std::shared_ptr<const ShellSettings>;
using Children = std::shared_ptr<shell::ChildTable>;

// Settles the request once, on either path. The page gets the error's message alone.
void answer(Resolver& resolver, const Result<json::Json>& outcome) {
  if (outcome) {
    resolver.resolve(*outcome);
  } else {
    resolver.reject(outcome.error().message);
  }
}

// Commands with nothing to report resolve with JSON null.
Result<json::Json> null_or_error(const Result<void>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return nullptr;
}

// This child is not entered in the table, so pages can neither write to it nor kill it while it
// runs.
Result<json::Json> run_to_completion(const ShellSettings& settings,
                                     const shell::ProgramRequest& request) {
  const process::Invocation command =
      TRY(shell::prepare_invocation(settings.external_programs, settings.scope, request));
  process::Output output = TRY(process::run_to_completion(command));
  // The termination object is extended in place, giving a reply such as
  // {"code":0,"signal":null,"stdout":"...","stderr":"..."}. A non-zero code is still a resolved
  // reply.
  json::Json reply = shell::termination_payload(output.code, output.signal);
  reply["stdout"] = std::move(output.stdout_text);
  reply["stderr"] = std::move(output.stderr_text);
  return reply;
}

// Starts the child, enters it in the table and hands its events to the page's callback from a
// task of their own, which is running before the page hears the pid.
Result<json::Json> start_child(const ShellSettings& settings, const Children& children,
                               const shell::Execute& request, const ModuleContext& context,
                               std::uint64_t document) {
  const process::Invocation command =
      TRY(shell::prepare_invocation(settings.external_programs, settings.scope, request.request));
  process::Started started = TRY(process::start(command));
  // The pid has to be read before the child is moved into the table.
  const std::uint32_t pid = started.child.pid();
  // Must come before the forwarding task starts: a child that ends at once would otherwise be
  // removed before it was entered, and its entry would stay behind.
  const std::uint64_t serial = children->insert(std::move(started.child));
  auto stream = CallbackStream::create(context.window, document, request.on_event_fn);
  // Forwarding waits on the child and on the page, hence a blocking task. It owns the events and
  // shares the table and the stream, so it does not depend on this call or the module staying
  // alive.
  context.runtime.spawn_blocking(
      [events = std::move(started.events), children, pid, serial, stream]() mutable {
        shell::forward_child_events(std::move(events), *children, pid, serial, *stream);
      });
  return pid;
}

}  // namespace

// The settings become const here, so commands on different threads can read them without a lock.
ShellModule::ShellModule(ShellSettings settings)
    : settings_(std::make_shared<const ShellSettings>(std::move(settings))),
      children_(std::make_shared<shell::ChildTable>()) {}

ShellModule::~ShellModule() = default;

Result<ModuleCommand> ShellModule::decode(const json::Json& message) const {
  shell::ShellCommand command = TRY(shell::decode_shell_command(message));
  // Copied so that the callable captures the pointers rather than `this`, and can run after the
  // module is gone.
  Settings settings = settings_;
  Children children = children_;
  return std::visit(
      [&](auto& decoded) -> ModuleCommand {
        using Decoded = std::decay_t<decltype(decoded)>;
        // The decoded command is moved in, since the variant it came from ends with this call.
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
            // A sixth command without a branch stops the build instead of being opened.
            static_assert(std::is_same_v<Decoded, shell::Open>);
            answer(resolver, null_or_error(shell::open_target(settings->scope, settings->open,
                                                              decoded.path, decoded.with)));
          }
        };
        // Running to completion and writing wait on a child, and the desktop may take its time
        // finding and starting a handler.
        constexpr bool blocking = std::is_same_v<Decoded, shell::ExecuteAndReturn> ||
                                  std::is_same_v<Decoded, shell::StdinWrite> ||
                                  std::is_same_v<Decoded, shell::Open>;
        // Execute and KillChild remain for the pool: the first returns once the child has started,
        // the second once termination has been sent.
        return ModuleCommand{.run = std::move(run),
                             .affinity = blocking ? Affinity::Blocking : Affinity::Pool};
      },
      command);
}

}  // namespace tarvuno::bridge
