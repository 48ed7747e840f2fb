/*
 * Produces the JavaScript the host runs in pages: the start scripts, the scripts that add and
 * remove listeners, deliver events and update the window list, and the replies to messages. Most
 * are templates filled by `fill_slots`, with values written as JSON literals so that quotes in a
 * label or event name stay inside their string. A single reply is put together by hand instead,
 * and a batch becomes a function call with separate arguments. Both reply forms ask
 * `passes_as_text` how their JSON should travel.
 */
#include "bridge/scripts.hpp"

#include <algorithm>

#include "core/fatal.hpp"

// The templates of js/, embedded at build time.
extern const std::string_view bridge_js_post_message;
extern const std::string_view bridge_js_metadata;
extern const std::string_view bridge_js_init;
extern const std::string_view bridge_js_devtools_hotkey;
extern const std::string_view bridge_js_pattern;
extern const std::string_view bridge_js_ipc;
extern const std::string_view bridge_js_global_api;
extern const std::string_view bridge_js_core;
extern const std::string_view bridge_js_event;
extern const std::string_view bridge_js_listen;
extern const std::string_view bridge_js_unlisten;
extern const std::string_view bridge_js_deliver;
extern const std::string_view bridge_js_windows_replaced;
extern const std::string_view bridge_js_window_removed;
extern const std::string_view bridge_js_reply_batch;

namespace tarvuno::bridge {
namespace {

constexpr std::string_view kOpen = "__SLOT_";
constexpr std::string_view kClose = "__";
constexpr std::size_t kLiteralLimit = 10240;
constexpr std::size_t kMaxEscapedLength = (std::size_t{1} << 30) - 2;

// Does not return, which `fill_slots` relies on: after a failed search it would otherwise go on
// with an index or position that is out of range.
[[noreturn]] void defect(std::string_view what, std::string_view name) {
  fatal("page script template: " + std::string(what) + " `" + std::string(name) + "`");
}

// The console warning for a reply whose callback is gone is these two texts around the id.
constexpr std::string_view kMissingCallbackStart = "[TARVUNO] Couldn't find callback id ";
constexpr std::string_view kMissingCallbackEnd =
    " in window. This happens when the page is reloaded while the host is still running an "
    "asynchronous operation.";

// The batch reply function of js/ with the warning's texts filled in.
std::string reply_function(std::string_view templ) {
  // The texts go in as quoted JSON strings, so the template must not put quotes around these
  // slots.
  return fill_slots(templ, {ScriptSlot::json("MISSING_START", std::string(kMissingCallbackStart)),
                            ScriptSlot::json("MISSING_END", std::string(kMissingCallbackEnd))});
}

// Whether `json` reaches the page as text for its `JSON.parse`: large objects and arrays do,
// unless the literal form of that call (the text escaped between single quotes) would be too long
// for an engine to take, which leaves the literal.
bool passes_as_text(const std::string& json) {
  // The size test also guards `front()` against empty text. A long string or number stays a
  // literal, whatever its size.
  bool parse = json.size() > kLiteralLimit && (json.front() == '{' || json.front() == '[');
  // Escaping at most doubles the text, so below 536870911 bytes it cannot reach the limit and the
  // count over the whole text is skipped.
  if (parse && 2 * json.size() >= kMaxEscapedLength) {
    const auto escapes =
        std::count_if(json.begin(), json.end(), [](char c) { return c == '\\' || c == '\''; });
    parse = json.size() + static_cast<std::size_t>(escapes) < kMaxEscapedLength;
  }
  return parse;
}

// No label becomes the literal `null`, which the page can tell apart from an empty label, written
// `""`.
json::Json label_literal(const std::optional<std::string>& label) {
  return label ? json::Json(*label) : json::Json(nullptr);
}

}  // namespace

// `at` marks the end of what has been copied. With `ID` set to 7, `f(__SLOT_ID__)` is built as
// `f(`, then `7`, then the rest `)`. Because the search goes on in the template behind the slot, a
// value that itself contains `__SLOT_` is left as it is.
std::string fill_slots(std::string_view script, const std::vector<ScriptSlot>& slots) {
  std::vector<bool> used(slots.size(), false);
  std::string filled;
  filled.reserve(script.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t open = script.find(kOpen, at);
    if (open == script.npos) break;
    const std::size_t name_start = open + kOpen.size();
    const std::size_t close = script.find(kClose, name_start);
    // Shows at most 32 characters from the opening on, enough to find the place in the template.
    if (close == script.npos) defect("unterminated slot", script.substr(open, 32));
    const std::string_view name = script.substr(name_start, close - name_start);
    std::size_t index = 0;
    while (index < slots.size() && slots[index].name != name) ++index;
    if (index == slots.size()) defect("no value for slot", name);
    used[index] = true;
    filled.append(script, at, open - at);
    filled += slots[index].text;
    at = close + kClose.size();
  }
  filled.append(script, at);
  // Catches a value whose slot was renamed or removed in the template, which would otherwise go
  // missing unnoticed.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!used[i]) defect("no slot for value", slots[i].name);
  }
  return filled;
}

std::vector<std::string> page_scripts(const PageScriptSettings& settings, const RunTokens& tokens,
                                      const std::vector<std::string>& window_labels,
                                      const std::string& current_label) {
  using Slot = ScriptSlot;
  const json::Json pattern = {{"pattern", "brownfield"}};
  // Each slot of the template needs an entry even when its feature is off, hence the empty texts.
  // The inner `fill_slots` calls complete their templates first, as the outer call inserts their
  // text without scanning it.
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

std::string listen_script(std::string_view listeners_object, const std::string& event,
                          const std::optional<std::string>& label, std::uint32_t id,
                          std::uint64_t handler) {
  // The handler travels as the name of a callback, not as a number: handler 12 is inserted as
  // `"_12"`, the same form under which `reply_script` looks callbacks up.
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

// `payload` is inserted as a JSON literal whatever its size; the switch to `JSON.parse` applies to
// replies only.
std::string delivery_script(std::string_view emit_function, std::string_view event,
                            const std::optional<std::string>& source, const json::Json& payload) {
  return fill_slots(bridge_js_deliver,
                    {ScriptSlot::json("EVENT_EMIT_FUNCTION", std::string(emit_function)),
                     ScriptSlot::json("EVENT", std::string(event)),
                     ScriptSlot::json("WINDOW_LABEL", label_literal(source)),
                     ScriptSlot::json("PAYLOAD", payload)});
}

// Inserts the whole list as one array, such as `["main","about"]`, whereas `window_removed_script`
// names a single label.
std::string windows_replaced_script(const std::vector<std::string>& labels) {
  return fill_slots(bridge_js_windows_replaced, {ScriptSlot::json("WINDOW_LABELS", labels)});
}

std::string window_removed_script(const std::string& label) {
  return fill_slots(bridge_js_window_removed, {ScriptSlot::json("WINDOW_LABEL", label)});
}

// For id 7 and the JSON `1` the script reads `if (window._7) window._7(1); else console.warn("…id
// 7 in window…");`. The pieces are appended straight into one string, so a large reply is not
// copied into an escaped version first. `json` must be valid JSON text, since as a literal it
// becomes part of the code.
std::string reply_script(std::uint64_t callback_id, const std::string& json) {
  // The warning's two halves as the inside of one JSON string literal, around the id.
  static const std::string warning_start = [] {
    std::string text = "); else console.warn(";
    json::append_string(text, kMissingCallbackStart);
    // Removes the closing quote, so the id and the second half continue the same string literal.
    text.pop_back();
    return text;
  }();
  static const std::string warning_end = [] {
    std::string text;
    json::append_string(text, kMissingCallbackEnd);
    // Drops the opening quote for the same reason; the closing one stays and ends the literal.
    return text.substr(1) + ");";
  }();
  const std::string id = std::to_string(callback_id);
  const bool parse = passes_as_text(json);
  std::string script;
  // The 14 covers `JSON.parse('` and `')`, and an eighth of the size is a guess at the escapes.
  // This is an estimate only: the string grows if it falls short.
  script.reserve(json.size() + (parse ? json.size() / 8 + 14 : 0) + 3 * id.size() + 24 +
                 warning_start.size() + warning_end.size());
  script += "\n    if (window._";
  script += id;
  script += ") window._";
  script += id;
  script += '(';
  if (parse) {
    script += "JSON.parse('";
    for (const char c : json) {
      // Only these two characters would change or end the single-quoted string; the double quotes
      // of the JSON can stay.
      if (c == '\\' || c == '\'') script += '\\';
      script += c;
    }
    script += "')";
  } else {
    script += json;
  }
  script += warning_start;
  script += id;
  script += warning_end;
  return script;
}

// Joins the values into one JSON array, so a batch crosses to the page as a single argument: `1`
// and `null` become `[1,null]`, and no values give `[]`.
host::PageCall reply_batch_call(std::uint64_t callback_id, const std::vector<std::string>& values) {
  // Filled on the first call and kept for the run, as the warning texts do not depend on the
  // batch.
  static const std::string function(reply_function(bridge_js_reply_batch));
  // Two brackets, and one comma per value, which is one more than needed.
  std::size_t size = 2;
  for (const std::string& value : values) size += value.size() + 1;
  std::string array;
  array.reserve(size);
  array += '[';
  for (const std::string& value : values) {
    // A length of 1 means only the bracket is there. This relies on no value being empty text, or
    // a comma would be left out.
    if (array.size() > 1) array += ',';
    array += value;
  }
  array += ']';
  // Has to be settled before the array is moved into its argument; the third argument needs the
  // result as well.
  const bool parse = passes_as_text(array);
  host::PageCall call{.function = function, .arguments = {}};
  call.arguments.reserve(3);
  call.arguments.push_back(host::PageArgument::string(std::to_string(callback_id)));
  call.arguments.push_back(parse ? host::PageArgument::string(std::move(array))
                                 : host::PageArgument::json(std::move(array)));
  // Tells the function which form the second argument has: a string still to be parsed, or the
  // array itself.
  call.arguments.push_back(host::PageArgument::json(parse ? "true" : "false"));
  return call;
}

}  // namespace tarvuno::bridge
