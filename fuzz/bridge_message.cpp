// A text a page posts to the bridge: the envelope first, then the module command it names,
// decoded by the modules the bridge registers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "bridge/message.hpp"
#include "bridge/module.hpp"
#include "bridge/modules/event_module.hpp"
#include "bridge/modules/window_module.hpp"
#include "core/fatal.hpp"
#include "text/encoding.hpp"

using namespace tarvuno;

namespace {

// Built on the first call and kept for the later ones, so inputs do not pay for registering the
// modules again.
const bridge::ModuleTable& modules() {
  static const bridge::ModuleTable table = [] {
    bridge::ModuleTable made;
    made.add(std::make_unique<bridge::EventModule>());
    made.add(std::make_unique<bridge::WindowModule>(*Url::parse("http://localhost:9990/")));
    return made;
  }();
  return table;
}

}  // namespace

// An input that is refused at either stage is an ordinary result; only a failed CHECK counts as a
// finding. A message that names no module ends after the envelope checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto message = bridge::decode_invoke_payload(input);
  if (!message) return 0;
  CHECK(text::is_utf8(message->cmd), "a decoded command is not UTF-8");
  CHECK(!message->payload.contains("cmd") && !message->payload.contains("__HOST_INVOKE_KEY__"),
        "an envelope field stayed in the payload");
  if (!message->module) return 0;

  // The table is handed the payload alone, so the module name has to be put into it before
  // decoding.
  message->payload["module"] = *message->module;
  auto command = modules().decode(message->payload);
  if (command) {
    // The command is only tested for having something to run; it is never run here.
    CHECK(static_cast<bool>(command->run), "a decoded module command has nothing to run");
  } else {
    CHECK(text::is_utf8(command.error().message), "a refusal is not UTF-8");
  }
  return 0;
}
