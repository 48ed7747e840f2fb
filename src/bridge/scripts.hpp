#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/run_tokens.hpp"
#include "core/json_decode.hpp"
#include "host/native_window.hpp"

// Every script the bridge evaluates in pages: the document-start scripts of a window, the
// scripts that add and remove page listeners and deliver events, the window-list updates, and
// the replies: the reply to one message is a short script written directly, the batches of a
// stream are calls of a page function (host/native_window.hpp). The rest are built from the
// templates of js/ with their slots filled.
namespace tarvuno::bridge {

// A named hole in a script template, written `__SLOT_<NAME>__` so the template stays valid
// JavaScript. Values are JSON literals or script fragments inserted as they are.
struct ScriptSlot {
  std::string_view name;
  std::string text;

  static ScriptSlot json(std::string_view name, const json::Json& value) {
    return {name, json::dump(value)};
  }
  static ScriptSlot code(std::string_view name, std::string text) {
    return {name, std::move(text)};
  }
};

// Fills every slot of `script` in one pass; inserted text is never scanned again. A slot the
// template names without a value, or a value no slot takes, is a defect of the build and stops
// the process.
std::string fill_slots(std::string_view script, const std::vector<ScriptSlot>& slots);

// What the document-start scripts of every page are built from.
struct PageScriptSettings {
  std::string os_name;
  std::string asset_scheme;
  bool global_api = true;
  bool freeze_prototype = false;
};

// The bridge's document-start scripts of one window, in the order they must run: the
// post-message script, the metadata script and the initialisation script.
std::vector<std::string> page_scripts(const PageScriptSettings& settings, const RunTokens& tokens,
                                      const std::vector<std::string>& window_labels,
                                      const std::string& current_label);

// The scripts by which the host adds and removes page listeners, delivers events and keeps the
// pages' window lists current. Names are the run's window property names (RunTokens).
std::string listen_script(std::string_view listeners_object, const std::string& event,
                          const std::optional<std::string>& label, std::uint32_t id,
                          std::uint64_t handler);
std::string unlisten_script(std::string_view listeners_object, const std::string& event,
                            std::uint32_t id);
std::string delivery_script(std::string_view emit_function, std::string_view event,
                            const std::optional<std::string>& source, const json::Json& payload);
std::string windows_replaced_script(const std::vector<std::string>& labels);
std::string window_removed_script(const std::string& label);

// The script that hands `json` (compact JSON text) to the page's callback `_<callback_id>`, or
// warns in the console, naming the id, when the page no longer has it. An object or array longer
// than 10240 bytes reaches the page as text for its `JSON.parse`, which engines read faster than
// the same literal; every other value as the value itself. It is as short as that allows: the
// engine compiles a new script for every reply, as each names its own callback, and a short
// script compiles faster than calling a function kept compiled takes to reach the page.
std::string reply_script(std::uint64_t callback_id, const std::string& json);

// The call that hands each of `values` (compact JSON texts) in turn to the page's callback
// `_<callback_id>`, as one reply call per value would: the callback is looked up anew for each
// value, and a value the callback throws on is reported as an uncaught error of the page without
// keeping the later ones from it.
host::PageCall reply_batch_call(std::uint64_t callback_id, const std::vector<std::string>& values);

}  // namespace tarvuno::bridge
