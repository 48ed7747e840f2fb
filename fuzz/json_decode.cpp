// The one JSON parse helper, the typed decoders and the field reader every subsystem reads JSON
// through, and every bridge module's decoder built on them: each value is handed to each module
// as its command, and to the window description and window command decoders.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/module.hpp"
#include "bridge/modules/app_module.hpp"
#include "bridge/modules/dialog_module.hpp"
#include "bridge/modules/event_module.hpp"
#include "bridge/modules/notification_module.hpp"
#include "bridge/modules/shell_module.hpp"
#include "bridge/modules/window_config_decoding.hpp"
#include "bridge/modules/window_manage.hpp"
#include "bridge/modules/window_module.hpp"
#include "core/fatal.hpp"
#include "core/json_decode.hpp"
#include "host/window.hpp"
#include "text/encoding.hpp"

using namespace tarvuno;

namespace {

// A refusal is an expected outcome, so only its text is checked.
void check_refusal(const Error& error) {
  CHECK(text::is_utf8(error.message), "a decoder error is not UTF-8");
}

// The decoded value is dropped: what counts is that decoding returns, and that a failure carries a
// readable error.
template <class T>
void decode_as(const json::Json& value) {
  if (auto decoded = json::as<T>(value); !decoded) check_refusal(decoded.error());
}

// Decoding runs nothing, so the services the modules would use are never called.
const bridge::ModuleTable& modules() {
  // Built once, on the first call, and shared by all later inputs. The callbacks given to the
  // modules are stubs that do nothing and return a fixed result.
  static const bridge::ModuleTable table = [] {
    bridge::ModuleTable made;
    made.add(std::make_unique<bridge::AppModule>(bridge::AppInfo{"Tarvuno", "1.0.1"}));
    made.add(std::make_unique<bridge::WindowModule>(*Url::parse("http://localhost:9990/")));
    made.add(std::make_unique<bridge::ShellModule>(bridge::ShellSettings{
        .external_programs = {"bin/tarvuno"},
        .scope = {},
        .open = [](const std::string&, std::optional<desktop::OpenWith>) -> Result<void> {
          return {};
        }}));
    made.add(std::make_unique<bridge::EventModule>());
    made.add(std::make_unique<bridge::DialogModule>(
        "Tarvuno", [](host::WindowHost&, const dialog::MessageDialog&) { return false; }));
    made.add(std::make_unique<bridge::NotificationModule>(
        bridge::NotificationSettings{},
        [](const desktop::Notification&) -> Result<void> { return {}; }));
    return made;
  }();
  return table;
}

// A struct with every kind of field the reader takes.
void read_struct(const json::Json& value) {
  // A value the reader cannot take as a struct ends here with its error checked, since there are
  // no fields to read.
  auto fields = json::Fields::of(value, "Sample");
  if (!fields) return check_refusal(fields.error());
  std::string name;
  std::optional<std::uint32_t> count;
  bool flag = false;
  std::optional<std::string> agent;
  // Between them the fields cover a required one, optional ones, a plain flag with a default and
  // one that also answers to a second name. The locals exist only to be read into.
  auto read = fields->read({
      json::field("name", name).required(),
      json::field("count", count),
      json::field("flag", flag),
      json::field("userAgent", agent).alias("user-agent"),
  });
  if (!read) check_refusal(read.error());
}

// Sends one value through the typed decoders, the struct reader, each named module and the window
// decoders. Each step stands alone, so a refusal by one does not keep the value from the next.
void decode_everywhere(const json::Json& value) {
  decode_as<std::string>(value);
  decode_as<bool>(value);
  decode_as<std::uint64_t>(value);
  decode_as<std::uint32_t>(value);
  decode_as<std::int32_t>(value);
  decode_as<double>(value);
  decode_as<std::vector<std::string>>(value);
  decode_as<std::pair<std::string, std::string>>(value);
  read_struct(value);

  for (const std::string_view name : bridge::kModuleNames) {
    // Wraps the value as the message of a command, so the same value reaches each module's decoder
    // under that module's name.
    const json::Json payload = {{"module", name}, {"message", value}};
    auto command = modules().decode(payload);
    if (command) {
      CHECK(static_cast<bool>(command->run), "a decoded module command has nothing to run");
    } else {
      check_refusal(command.error());
    }
  }
  // A description that decodes goes on to the new-window check, which needs the decoded config;
  // one that fails has only its error looked at.
  if (auto config = bridge::decode_window_config(value); !config) {
    check_refusal(config.error());
  } else if (auto checked = bridge::check_new_window(*config); !checked) {
    check_refusal(checked.error());
  }
  if (auto operation = bridge::decode_window_operation(value); !operation) {
    check_refusal(operation.error());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Runs before parsing, so the two string writers are compared on arbitrary bytes and not just on
  // inputs that are valid JSON.
  std::string written;
  json::append_string(written, input);
  CHECK(written == json::dump(json::Json(std::string(input))),
        "a string literal differs from the one dump writes");

  auto value = json::parse(input);
  if (!value) return 0;

  // What was parsed must survive a round trip: the dumped text parses again and gives an equal
  // value.
  const std::string dumped = json::dump(*value);
  CHECK(text::is_utf8(dumped), "dumped JSON is not UTF-8");
  auto again = json::parse(dumped);
  // The test of the parse result comes first, because a failed parse has no value to compare.
  CHECK(again && *again == *value, "dumped JSON does not parse back to the same value");

  decode_everywhere(*value);
  // Goes one level down only: for {"a": {"b": 1}} the whole object and {"b": 1} are decoded, but
  // the 1 is not.
  if (value->is_structured()) {
    for (const json::Json& member : *value) decode_everywhere(member);
  }
  return 0;
}
