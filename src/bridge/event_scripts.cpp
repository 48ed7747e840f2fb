/*
 * Builds the scripts the host evaluates in pages by filling named slots in script templates. Each
 * function pairs one template with its slots, and every value goes in through ScriptSlot::json
 * instead of being joined into the text by hand. Nothing here keeps state or evaluates a script;
 * the caller gets the finished text.
 */
#include "bridge/event_scripts.hpp"

#include "bridge/script_slots.hpp"
#include "bridge/script_sources.hpp"

namespace tarvuno::bridge {
namespace {

// An absent label becomes JSON null, which keeps it distinct from an empty label, an empty JSON
// string.
json::Json label_literal(const std::optional<std::string>& label) {
  return label ? json::Json(*label) : json::Json(nullptr);
}

}  // namespace

std::string listen_script(std::string_view listeners_object, const std::string& event,
                          const std::optional<std::string>& label, std::uint32_t id,
                          std::uint64_t handler) {
  // The handler goes in as text with a leading underscore, so handler 7 becomes "_7", while the id
  // stays a number.
  return fill_slots(bridge_js_listen,
                    {ScriptSlot::json("LISTENERS_OBJECT", std::string(listeners_object)),
                     ScriptSlot::json("EVENT", event), ScriptSlot::json("ID", id),
                     ScriptSlot::json("WINDOW_LABEL", label_literal(label)),
                     ScriptSlot::json("HANDLER", "_" + std::to_string(handler))});
}

std::string unlisten_script(std::string_view listeners_object, const std::string& event,
                            std::uint32_t id) {
  return fill_slots(bridge_js_unlisten,
                    {ScriptSlot::json("LISTENERS_OBJECT", std::string(listeners_object)),
                     ScriptSlot::json("EVENT", event), ScriptSlot::json("ID", id)});
}

std::string delivery_script(std::string_view emit_function, std::string_view event,
                            const std::optional<std::string>& source, const json::Json& payload) {
  // The label slot carries the window the event came from, not the one that will run the script.
  return fill_slots(bridge_js_deliver,
                    {ScriptSlot::json("EVENT_EMIT_FUNCTION", std::string(emit_function)),
                     ScriptSlot::json("EVENT", std::string(event)),
                     ScriptSlot::json("WINDOW_LABEL", label_literal(source)),
                     ScriptSlot::json("PAYLOAD", payload)});
}

std::string windows_replaced_script(const std::vector<std::string>& labels) {
  return fill_slots(bridge_js_windows_replaced, {ScriptSlot::json("WINDOW_LABELS", labels)});
}

std::string window_removed_script(const std::string& label) {
  return fill_slots(bridge_js_window_removed, {ScriptSlot::json("WINDOW_LABEL", label)});
}

}  // namespace tarvuno::bridge
