/*
 * Lets pages listen to, stop listening to and emit events. `decode` reads and checks the fields of
 * one of three commands and passes them to a builder, whose command runs at once on the UI thread.
 * A listener lives in two places, as a script record in the page and as an entry in the
 * `page_listeners` registry, tied together by the id that `listen` draws and returns. `unlisten`
 * needs that same id to take out both.
 */
#include "bridge/modules/event_module.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "bridge/events.hpp"
#include "core/random_bytes.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {
namespace {

// Runs as the field's converter, so an invalid name fails the decoding and no command is made.
Result<std::string> event_name(const json::Json& value) {
  std::string name = TRY(json::as<std::string>(value));
  if (!is_valid_event_name(name)) return fail(std::string(kInvalidEventName));
  return name;
}

Result<std::string> window_label(const json::Json& value) {
  std::string label = TRY(json::as<std::string>(value));
  if (!is_valid_window_label(label)) return fail(std::string(kInvalidWindowLabel));
  return label;
}

// Event ids come from a per-thread generator seeded from the operating system.
std::uint32_t next_event_id() {
  // Each thread seeds its own generator on its first call, from 32 bytes read as eight 32-bit
  // words, so drawing an id needs no lock.
  thread_local std::mt19937 generator = [] {
    std::array<std::uint8_t, sizeof(std::uint32_t) * 8> seed_bytes{};
    // The invoke key came from the same source at start; ids only tell a page's listeners apart.
    (void)random_bytes(seed_bytes);
    std::array<std::uint32_t, 8> words{};
    std::memcpy(words.data(), seed_bytes.data(), seed_bytes.size());
    std::seed_seq seed(words.begin(), words.end());
    return std::mt19937(seed);
  }();
  return static_cast<std::uint32_t>(generator());
}

ModuleCommand listen(std::string event, std::optional<std::string> label, std::uint64_t handler) {
  ModuleCommand command{[event = std::move(event), label = std::move(label), handler](
                            const ModuleContext& context, Resolver resolver) {
    Events& events = context.events;
    const std::uint32_t id = next_event_id();
    // The page gets its record first; if the script cannot be sent, the registry stays untouched
    // and the page gets the error.
    if (auto sent = context.window->eval(events.listen_script(event, label, id, handler)); !sent) {
      resolver.reject(sent.error().message);
      return;
    }
    // The first label is the window that listens, the second the optional one the page named in
    // "windowLabel". The document goes in too, so the entry belongs to the document that asked.
    events.page_listeners().add(context.window->label(), label, event, id, resolver.document());
    resolver.resolve(id);
  }};
  command.affinity = Affinity::Ui;
  return command;
}

ModuleCommand unlisten(std::string event, std::uint32_t id) {
  ModuleCommand command{
      [event = std::move(event), id](const ModuleContext& context, Resolver resolver) {
        Events& events = context.events;
        // A page that is gone has no record left to take out; the registry forgets the id below.
        (void)context.window->eval(events.unlisten_script(event, id));
        events.page_listeners().remove(context.window->label(), id);
        resolver.resolve(nullptr);
      }};
  command.affinity = Affinity::Ui;
  return command;
}

ModuleCommand emit(std::string event, std::optional<std::string> label,
                   std::optional<json::Json> payload) {
  ModuleCommand command{
      [event = std::move(event), label = std::move(label), payload = std::move(payload)](
          const ModuleContext& context, Resolver resolver) {
        Events& events = context.events;
        // A missing payload reaches the windows as null, while `trigger` below gets an empty
        // optional. A payload that is the string hi goes to `trigger` as JSON text, quotes
        // included.
        const json::Json delivered = payload.value_or(nullptr);
        events.trigger(event, context.window->label(),
                       payload ? std::optional<std::string>(json::dump(*payload)) : std::nullopt);
        // A label narrows delivery to one window. `trigger` has already run by now, so a rejection
        // from here does not mean that nothing received the event.
        auto sent = label ? events.emit_to_window(*label, event, delivered)
                          : events.emit_to_all(event, delivered);
        if (!sent) {
          resolver.reject(sent.error().message);
          return;
        }
        resolver.resolve(nullptr);
      }};
  command.affinity = Affinity::Ui;
  return command;
}

}  // namespace

Result<ModuleCommand> EventModule::decode(const json::Json& message) const {
  const json::Tagged command =
      TRY(json::tagged(message, "EventCommand", "cmd", {"listen", "unlisten", "emit"}));
  const json::Fields& fields = command.fields;
  using json::field;
  std::string event;
  std::optional<std::string> label;
  if (command.variant == "unlisten") {
    std::uint32_t id = 0;
    TRY(fields.read({
        field("event", event, event_name).required(),
        field("eventId", id).required(),
    }));
    return unlisten(std::move(event), id);
  }
  if (command.variant == "listen") {
    std::uint64_t handler = 0;
    TRY(fields.read({
        field("event", event, event_name).required(),
        field("windowLabel", label, window_label),
        field("handler", handler).required(),
    }));
    return listen(std::move(event), std::move(label), handler);
  }
  // With the other two variants returned above, only "emit" is left. Its label and payload may
  // both be absent.
  std::optional<json::Json> payload;
  TRY(fields.read({
      field("event", event, event_name).required(),
      field("windowLabel", label, window_label),
      field("payload", payload),
  }));
  return emit(std::move(event), std::move(label), std::move(payload));
}

}  // namespace tarvuno::bridge
