/*
 * Decodes a page's Shell message into one alternative of the ShellCommand variant. The `cmd` tag
 * picks the struct, and a list of field rules, each tied to a member of that struct, is then run
 * over the fields that were sent. Nested values such as the options go through the same reader
 * with rules of their own. The rules write through references, so a struct has to outlive the list
 * that fills it.
 */
#include "bridge/modules/shell_commands.hpp"

#include <functional>
#include <iterator>
#include <string_view>
#include <vector>

namespace tarvuno::bridge::shell {
namespace {

using json::Json;

// `decode` both checks a value and stores it, through a reference it has captured. `required` asks
// for the field to be present, not for it to be other than null.
struct FieldRule {
  std::string_view name;
  bool required;
  std::function<Result<void>(const Json&)> decode;
};

// Reads a struct the way a derived deserializer does: the fields it knows in the order they were
// sent (the first that fails is the error), then the first required one that is missing. Fields
// it does not know are ignored.
Result<void> read_struct(const json::Fields& fields, const std::vector<FieldRule>& rules) {
  for (const auto& field : fields.value().items()) {
    for (const FieldRule& rule : rules) {
      if (rule.name == field.key()) {
        TRY(rule.decode(field.value()));
        // Names are unique within a rule list, so the first match settles the field.
        break;
      }
    }
  }
  for (const FieldRule& rule : rules) {
    // A field sent as null counts as present, which is how null `args` pass. Of several missing
    // fields the one listed first is reported: `pid` before `buffer`.
    if (rule.required && fields.find(rule.name) == nullptr) {
      return std::unexpected(json::missing_field(rule.name));
    }
  }
  return {};
}

// On a decoding error the target is left as it was. An optional field that is absent keeps the
// default its struct gives it.
template <class T>
FieldRule field(std::string_view name, T& target, bool required = true) {
  return {name, required, [&target](const Json& value) -> Result<void> {
            target = TRY(json::as<T>(value));
            return {};
          }};
}

// An optional string: null and absent are both none.
FieldRule optional_text(std::string_view name, std::optional<std::string>& target,
                        std::string_view expected = "a string") {
  return {name, false, [&target, expected](const Json& value) -> Result<void> {
            // Returning without a write leaves the target at none. `expected` is the wording for
            // the error, as with "path string" for `cwd`.
            if (value.is_null()) return {};
            if (!value.is_string()) return std::unexpected(json::invalid_type(value, expected));
            target = value.get<std::string>();
            return {};
          }};
}

Result<ExecuteArgs> execute_args(const Json& value) {
  if (value.is_null()) return ExecuteArgs{};
  if (value.is_string()) return ExecuteArgs{value.get<std::string>()};
  // The list's own error is dropped: ["a", 1] fails as a mismatch of ExecuteArgs as a whole,
  // without naming the element.
  if (auto list = json::as<std::vector<std::string>>(value)) return ExecuteArgs{std::move(*list)};
  return std::unexpected(json::untagged_mismatch("ExecuteArgs"));
}

Result<std::string> buffer(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string bytes;
    bytes.reserve(value.size());
    for (const Json& item : value) {
      // The type is tested before the value is read, so -1 and 1.5 are refused as well as 256.
      // [104, 105] becomes the two bytes "hi".
      if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
        return std::unexpected(json::untagged_mismatch("Buffer"));
      }
      bytes += static_cast<char>(item.get<std::uint64_t>());
    }
    return bytes;
  }
  return std::unexpected(json::untagged_mismatch("Buffer"));
}

Result<void> read_env(const Json& value, CommandOptions& options) {
  // Null and an object have separate effects: an object leaves `clear_env` false, and an empty one
  // changes nothing.
  if (value.is_null()) {
    options.clear_env = true;
    return {};
  }
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "a map"));
  for (const auto& entry : value.items()) {
    options.env[entry.key()] = TRY(json::as<std::string>(entry.value()));
  }
  return {};
}

Result<CommandOptions> command_options(const Json& value) {
  const json::Fields fields = TRY(json::Fields::of(value, "CommandOptions"));
  CommandOptions options;
  TRY(read_struct(
      fields, {
                  field("sidecar", options.sidecar, false),
                  optional_text("cwd", options.cwd, "path string"),
                  {"env", false, [&options](const Json& env) { return read_env(env, options); }},
                  optional_text("encoding", options.encoding),
              }));
  return options;
}

Result<void> read_program_request(const json::Fields& fields, ProgramRequest& request,
                                  std::vector<FieldRule> more = {}) {
  std::vector<FieldRule> rules = {
      field("program", request.program),
      {"args", true,
       [&request](const Json& value) -> Result<void> {
         request.args = TRY(execute_args(value));
         return {};
       }},
      {"options", false,
       [&request](const Json& value) -> Result<void> {
         request.options = TRY(command_options(value));
         return {};
       }},
  };
  // The extra rules go last, so a missing `program` or `args` is reported ahead of a missing
  // `onEventFn`.
  rules.insert(rules.end(), std::make_move_iterator(more.begin()),
               std::make_move_iterator(more.end()));
  return read_struct(fields, rules);
}

}  // namespace

Result<ShellCommand> decode_shell_command(const json::Json& message) {
  // Kept in a variable because `fields` below refers into it.
  const json::Tagged command =
      TRY(json::tagged(message, "ShellCommand", "cmd",
                       {"executeAndReturn", "execute", "stdinWrite", "killChild", "open"}));
  const json::Fields& fields = command.fields;
  if (command.variant == "executeAndReturn") {
    ExecuteAndReturn decoded;
    TRY(read_program_request(fields, decoded.request));
    return decoded;
  }
  if (command.variant == "execute") {
    Execute decoded;
    TRY(read_program_request(fields, decoded.request, {field("onEventFn", decoded.on_event_fn)}));
    return decoded;
  }
  if (command.variant == "stdinWrite") {
    StdinWrite decoded;
    TRY(read_struct(fields, {field("pid", decoded.pid),
                             {"buffer", true, [&decoded](const Json& value) -> Result<void> {
                                decoded.bytes = TRY(buffer(value));
                                return {};
                              }}}));
    return decoded;
  }
  if (command.variant == "killChild") {
    KillChild decoded;
    TRY(read_struct(fields, {field("pid", decoded.pid)}));
    return decoded;
  }
  // The other four listed variants have returned, which leaves "open".
  Open decoded;
  TRY(read_struct(fields, {field("path", decoded.path), optional_text("with", decoded.with)}));
  return decoded;
}

}  // namespace tarvuno::bridge::shell
