/*
 * Builds a window's start scripts by filling templates from the inside out: the smaller templates
 * are filled first and their results go into the initialisation template as code. The run's tokens
 * and the settings enter as JSON literals, which brings their quotes and escapes along.
 */
#include "bridge/page_scripts.hpp"

#include "bridge/script_slots.hpp"
#include "bridge/script_sources.hpp"

namespace tarvuno::bridge {

std::vector<std::string> page_scripts(const PageScriptSettings& settings, const RunTokens& tokens,
                                      const std::vector<std::string>& window_labels,
                                      const std::string& current_label) {
  using Slot = ScriptSlot;
  const json::Json pattern = {{"pattern", "brownfield"}};
  // Parts that are switched off still pass an empty text, because a slot without a value stops the
  // process. The nested templates must be filled before they are inserted, since `fill_slots` does
  // not look for slots in inserted text.
  std::string init = fill_slots(
      bridge_js_init,
      {
          Slot::code("FREEZE_PROTOTYPE",
                     settings.freeze_prototype ? "Object.freeze(Object.prototype)" : ""),
          Slot::code("DEVTOOLS_HOTKEY", std::string(bridge_js_devtools_hotkey)),
          Slot::code("PATTERN", fill_slots(bridge_js_pattern, {Slot::json("PATTERN", pattern)})),
          Slot::code("IPC",
                     fill_slots(bridge_js_ipc, {Slot::json("INVOKE_KEY", tokens.invoke_key)})),
          Slot::code("GLOBAL_API", settings.global_api ? std::string(bridge_js_global_api) : ""),
          Slot::code("CORE", fill_slots(bridge_js_core,
                                        {Slot::json("OS_NAME", settings.os_name),
                                         Slot::json("ASSET_SCHEME", settings.asset_scheme)})),
          Slot::code("EVENT",
                     fill_slots(bridge_js_event,
                                {Slot::json("LISTENERS_OBJECT", tokens.listeners_object),
                                 Slot::json("EVENT_EMIT_FUNCTION", tokens.event_emit_function)})),
      });
  return {
      std::string(bridge_js_post_message),
      fill_slots(bridge_js_metadata, {Slot::json("WINDOW_LABELS", window_labels),
                                      Slot::json("CURRENT_LABEL", current_label)}),
      std::move(init),
  };
}

}  // namespace tarvuno::bridge
