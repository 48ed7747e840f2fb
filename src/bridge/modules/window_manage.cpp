/*
 * Turns a window command sent by a page into an operation that can be run on a window later.
 * decode_window_operation finds the command's type in kCommands and calls that entry's decoder,
 * which reads the payload and returns a closure holding the decoded values. Payload errors thus
 * appear before a window is involved, while whatever depends on the window, such as its scale
 * factor or current state, is read when the closure runs. Most closures are wrapped by on_native,
 * which fetches the native window and shapes the answer. Icon dimensions are the exception among
 * the payload checks: they are tested when the operation runs.
 */
#include "bridge/modules/window_manage.hpp"

#include <array>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/modules/window_geometry.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {
namespace {

using host::NativeWindow;

// Runs `operation` on the window's native window and turns what it returns into the answer.
template <class Operation>
WindowOperation on_native(Operation operation) {
  // The closure owns `operation`, and is mutable because it calls it as a non-const object,
  // matching the Operation& used to work out the result type.
  return [operation = std::move(operation)](host::Window& window) mutable -> Result<json::Json> {
    NativeWindow* native = window.native();
    // The native window is looked up on each run, not at decoding, since it may have gone in
    // between.
    if (native == nullptr) return fail(std::string(host::kWindowGone));
    using Value = std::invoke_result_t<Operation&, NativeWindow&>;
    // The return type of the operation picks the answer. Nothing returned answers null,
    // Result<void> answers null or passes its failure on, and another type is converted to JSON.
    // An operation that can fail must therefore return Result<void> for its error to reach the
    // page.
    if constexpr (std::is_void_v<Value>) {
      operation(*native);
      return json::Json(nullptr);
    } else if constexpr (std::is_same_v<Value, Result<void>>) {
      TRY(operation(*native));
      return json::Json(nullptr);
    } else {
      return json::Json(operation(*native));
    }
  };
}

// A missing payload has to fail here and not pass for null, because null has a meaning of its own
// in set_size_limit and decode_user_attention. The pointer refers to JSON owned elsewhere, so
// decoders use it at once and keep only decoded copies.
Result<const json::Json*> payload_of(const json::Fields& fields) {
  const json::Json* payload = fields.find("payload");
  if (payload == nullptr) return std::unexpected(json::missing_field("payload"));
  return payload;
}

// For payloads that are one plain value; structured ones go from payload_of to their own decoder.
template <class T>
Result<T> payload(const json::Fields& fields) {
  return json::as<T>(*TRY(payload_of(fields)));
}

// A command that sets one boolean.
template <void (NativeWindow::*Setter)(bool)>
Result<WindowOperation> set_flag(const json::Fields& fields) {
  const bool value = TRY(payload<bool>(fields));
  // The setter is a template argument, so each instance is an ordinary function with the signature
  // that Command::decode expects.
  return on_native([value](NativeWindow& window) { (window.*Setter)(value); });
}

// A command that reads one value.
template <auto Getter>
Result<WindowOperation> get(const json::Fields&) {
  // The getter's result becomes the answer through on_native, so its type must convert to JSON.
  // Sizes, positions and monitors do not use this template but get_size, get_position and
  // get_monitor.
  return on_native([](NativeWindow& window) { return (window.*Getter)(); });
}

// A command without argument or answer.
template <void (NativeWindow::*Action)()>
Result<WindowOperation> act(const json::Fields&) {
  return on_native([](NativeWindow& window) { (window.*Action)(); });
}

// The position of a name is its host::CursorIcon value, so this list must follow the order of that
// enumeration: "default" is 0, "hand" is 2 and "text" is 5. The length must match the names too,
// as a spare element would be an empty name that an empty string from a page matches.
constexpr std::array<std::string_view, 35> kCursorNames = {
    "default", "crosshair", "hand",       "arrow",       "move",       "text",         "wait",
    "help",    "progress",  "notallowed", "contextmenu", "cell",       "verticaltext", "alias",
    "copy",    "nodrop",    "grab",       "grabbing",    "allscroll",  "zoomin",       "zoomout",
    "eresize", "nresize",   "neresize",   "nwresize",    "sresize",    "seresize",     "swresize",
    "wresize", "ewresize",  "nsresize",   "neswresize",  "nwseresize", "colresize",    "rowresize"};

Result<host::CursorIcon> decode_cursor_icon(const json::Json& value) {
  const std::string name = TRY(json::as<std::string>(value));
  // Names are compared exactly, so "Hand" is refused, with the accepted names passed along for the
  // error.
  for (std::size_t i = 0; i < kCursorNames.size(); ++i) {
    if (kCursorNames[i] == name) return static_cast<host::CursorIcon>(i);
  }
  return std::unexpected(json::unknown_variant(
      name, std::vector<std::string_view>(kCursorNames.begin(), kCursorNames.end())));
}

Result<std::optional<host::UserAttention>> decode_user_attention(const json::Json& value) {
  // Null is a valid request and decodes to no attention type, which the native window receives as
  // an empty optional.
  if (value.is_null()) return std::nullopt;
  // Not through TRY: GCC 12 at -O2 takes the moved-from variant for uninitialized there.
  const auto attention =
      json::tagged(value, "UserAttentionType", "type", {"Critical", "Informational"});
  if (!attention) return std::unexpected(attention.error());
  return attention->variant == "Critical" ? host::UserAttention::Critical
                                          : host::UserAttention::Informational;
}

// Decodes a JSON array of numbers into bytes and stops at the first element that does not fit. An
// empty array gives an empty vector, which checked_icon later refuses because an icon needs
// pixels.
Result<std::vector<std::uint8_t>> icon_bytes(const json::Json& value) {
  if (!value.is_array()) return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const json::Json& item : value) {
    const std::uint32_t byte = TRY(json::as<std::uint32_t>(item));
    // Reading as 32 bits first separates a value of the wrong type from a number that is too
    // large. Without this test the cast would wrap, turning 300 into 44.
    if (byte > 255) return std::unexpected(json::invalid_value(item, "u8"));
    bytes.push_back(static_cast<std::uint8_t>(byte));
  }
  return bytes;
}

// Checks the shape of the object only. Whether the byte count fits the width and height is left to
// checked_icon.
Result<host::WindowIcon> rgba_icon(const json::Json& value) {
  const json::Fields fields = TRY(json::Fields::of(value, "IconDto"));
  host::WindowIcon icon;
  TRY(fields.read({
      json::field("rgba", icon.rgba, icon_bytes).required(),
      json::field("width", icon.width).required(),
      json::field("height", icon.height).required(),
  }));
  return icon;
}

// Only the form with `rgba`, `width` and `height` is an icon; any other value matches nothing.
Result<host::WindowIcon> decode_icon(const json::Json& value) {
  auto icon = rgba_icon(value);
  // The detailed error from rgba_icon is dropped on purpose of form: a missing `width` and a plain
  // string give the same mismatch.
  if (!icon) return std::unexpected(json::untagged_mismatch("IconDto"));
  return icon;
}

// Larger than any icon a window shows, and small enough that its bytes are a size to hold.
constexpr std::uint32_t kLargestIconSide = 4096;

// Confirms that dimensions and bytes agree before the native window gets the icon. A 16x16 icon
// has 256 pixels and so needs exactly 1024 bytes.
Result<host::WindowIcon> checked_icon(host::WindowIcon icon) {
  // Comes first because a 0x0 icon with no bytes would satisfy the byte count below, 0 being equal
  // to 0.
  if (icon.width == 0 || icon.height == 0) return fail("an icon needs at least one pixel");
  if (icon.width > kLargestIconSide || icon.height > kLargestIconSide) {
    return fail("an icon may be at most " + std::to_string(kLargestIconSide) + "x" +
                std::to_string(kLargestIconSide) + " pixels, not " + std::to_string(icon.width) +
                "x" + std::to_string(icon.height));
  }
  // The arithmetic is done in 64 bits. At the largest side it gives 4096 * 4096 * 4 = 67108864
  // bytes.
  std::uint64_t pixels = 0, bytes = 0;
  // The builtin returns true on overflow and otherwise stores the product. The operands of || run
  // left to right, so `pixels` is set before it is multiplied by four.
  if (__builtin_mul_overflow(std::uint64_t{icon.width}, icon.height, &pixels) ||
      __builtin_mul_overflow(pixels, 4, &bytes) || icon.rgba.size() != bytes) {
    return fail("the icon's rgba bytes (" + std::to_string(icon.rgba.size()) +
                ") are not four for each of its " + std::to_string(icon.width) + "x" +
                std::to_string(icon.height) + " pixels");
  }
  return icon;
}

Result<WindowOperation> set_title(const json::Fields& fields) {
  std::string title = TRY(payload<std::string>(fields));
  // The closure takes the string over, so it does not depend on the request's JSON when it runs.
  return on_native([title = std::move(title)](NativeWindow& window) { window.set_title(title); });
}

Result<WindowOperation> request_user_attention(const json::Fields& fields) {
  const auto attention = TRY(decode_user_attention(*TRY(payload_of(fields))));
  return on_native([attention](NativeWindow& window) { window.request_user_attention(attention); });
}

Result<WindowOperation> set_size(const json::Fields& fields) {
  const Size size = TRY(decode_size(*TRY(payload_of(fields))));
  return on_native([size](NativeWindow& window) {
    // The conversion waits until now because only the window knows its scale factor. A logical
    // 800x600 becomes 1600x1200 at a factor of 2, while a physical size goes through unchanged.
    window.set_inner_size(to_physical(size, window.scale_factor()));
  });
}

// Serves both the minimum and the maximum size, which differ only in the setter.
template <void (NativeWindow::*Setter)(std::optional<host::PhysicalSize>)>
Result<WindowOperation> set_size_limit(const json::Fields& fields) {
  const json::Json& value = *TRY(payload_of(fields));
  std::optional<Size> limit;
  // A null payload leaves `limit` empty, and the setter is then called with no size. A size given
  // in logical pixels is converted when the operation runs, as in set_size.
  if (!value.is_null()) limit = TRY(decode_size(value));
  return on_native([limit](NativeWindow& window) {
    (window.*Setter)(limit ? std::optional(to_physical(*limit, window.scale_factor()))
                           : std::nullopt);
  });
}

Result<WindowOperation> set_position(const json::Fields& fields) {
  const Position position = TRY(decode_position(*TRY(payload_of(fields))));
  return on_native([position](NativeWindow& window) {
    window.set_outer_position(to_physical(position, window.scale_factor()));
  });
}

Result<WindowOperation> set_cursor_position(const json::Fields& fields) {
  const Position position = TRY(decode_position(*TRY(payload_of(fields))));
  return on_native([position](NativeWindow& window) {
    // The setter's result is returned, unlike in set_position, so on_native can see its type and
    // pass on a failure it carries.
    return window.set_cursor_position(to_physical(position, window.scale_factor()));
  });
}

Result<WindowOperation> set_cursor_grab(const json::Fields& fields) {
  const bool grab = TRY(payload<bool>(fields));
  // Returned for the same reason as in set_cursor_position.
  return on_native([grab](NativeWindow& window) { return window.set_cursor_grab(grab); });
}

Result<WindowOperation> set_cursor_icon(const json::Fields& fields) {
  const host::CursorIcon icon = TRY(decode_cursor_icon(*TRY(payload_of(fields))));
  return on_native([icon](NativeWindow& window) { window.set_cursor_icon(icon); });
}

Result<WindowOperation> set_icon(const json::Fields& fields) {
  // The icon sits one level deeper than other arguments, under `icon` inside the payload object.
  const json::Fields argument = TRY(json::Fields::of(*TRY(payload_of(fields)), "SetIconPayload"));
  const json::Json* icon = argument.find("icon");
  if (icon == nullptr) return std::unexpected(json::missing_field("icon"));
  host::WindowIcon decoded = TRY(decode_icon(*icon));
  // The explicit return type lets TRY leave the lambda with an error and makes on_native take its
  // Result<void> branch. Since the check runs here, a window that has gone is reported before a
  // wrong icon size.
  return on_native([icon = std::move(decoded)](NativeWindow& window) -> Result<void> {
    // checked_icon takes its argument by value, so the captured icon stays intact and the
    // operation can run again.
    window.set_icon(TRY(checked_icon(icon)));
    return {};
  });
}

// Goes to host::Window itself and not through on_native, so it does not look up the native window
// and adds no kWindowGone error of its own. A failure from close() is passed on.
Result<WindowOperation> close(const json::Fields&) {
  return WindowOperation([](host::Window& window) -> Result<json::Json> {
    TRY(window.close());
    return json::Json(nullptr);
  });
}

Result<WindowOperation> toggle_maximize(const json::Fields&) {
  return on_native([](NativeWindow& window) {
    // The state is read when the operation runs, so the toggle follows what the window is then and
    // not what it was when the command was decoded.
    window.is_maximized() ? window.unmaximize() : window.maximize();
  });
}

// What a drag region's double click does: nothing for a window the user may not resize.
Result<WindowOperation> toggle_maximize_if_resizable(const json::Fields&) {
  return on_native([](NativeWindow& window) {
    // Returning early still counts as success, so the page gets null whether or not the window
    // changed.
    if (!window.is_resizable()) return;
    window.is_maximized() ? window.unmaximize() : window.maximize();
  });
}

Result<WindowOperation> toggle_devtools(const json::Fields&) {
  return on_native([](NativeWindow& window) {
    window.is_devtools_open() ? window.close_devtools() : window.open_devtools();
  });
}

Result<WindowOperation> scale_factor(const json::Fields&) {
  return on_native([](NativeWindow& window) { return window.scale_factor(); });
}

// The template parameter names a const member function returning host::PhysicalSize, so a getter
// of another type does not compile here. The answer is in physical pixels.
template <host::PhysicalSize (NativeWindow::*Getter)() const>
Result<WindowOperation> get_size(const json::Fields&) {
  return on_native([](NativeWindow& window) { return size_json((window.*Getter)()); });
}

template <host::PhysicalPosition (NativeWindow::*Getter)() const>
Result<WindowOperation> get_position(const json::Fields&) {
  return on_native([](NativeWindow& window) { return position_json((window.*Getter)()); });
}

template <std::optional<host::Monitor> (NativeWindow::*Getter)() const>
Result<WindowOperation> get_monitor(const json::Fields&) {
  return on_native([](NativeWindow& window) {
    const auto monitor = (window.*Getter)();
    // Both branches must be Json for the conditional to compile; a window with no such monitor
    // answers null.
    return monitor ? monitor_json(*monitor) : json::Json(nullptr);
  });
}

Result<WindowOperation> available_monitors(const json::Fields&) {
  return on_native([](NativeWindow& window) {
    // Starting from an explicit array makes the answer an empty list, not null, when there are no
    // monitors.
    json::Json monitors = json::Json::array();
    for (const host::Monitor& monitor : window.available_monitors()) {
      monitors.push_back(monitor_json(monitor));
    }
    return monitors;
  });
}

Result<WindowOperation> theme(const json::Fields&) {
  // A theme other than Dark is reported as "light", so the page sees one of two names.
  return on_native(
      [](NativeWindow& window) { return window.theme() == host::Theme::Dark ? "dark" : "light"; });
}

// Ties the `type` a page sends to the function that decodes its fields. `decode` is a plain
// function pointer, so an entry can be a function, a template instance or a lambda without
// captures.
struct Command {
  std::string_view type;
  Result<WindowOperation> (*decode)(const json::Fields& fields);
};

// This table is the sole list of commands: decode_window_operation searches it, and command_types
// derives the accepted names from it. Adding a command takes one entry with a `type` not used
// before, since the search stops at the first match.
constexpr Command kCommands[] = {
    {"scaleFactor", scale_factor},
    {"innerPosition", get_position<&NativeWindow::inner_position>},
    {"outerPosition", get_position<&NativeWindow::outer_position>},
    {"innerSize", get_size<&NativeWindow::inner_size>},
    {"outerSize", get_size<&NativeWindow::outer_size>},
    {"isFullscreen", get<&NativeWindow::is_fullscreen>},
    {"isMinimized", get<&NativeWindow::is_minimized>},
    {"isMaximized", get<&NativeWindow::is_maximized>},
    {"isFocused", get<&NativeWindow::is_focused>},
    {"isDecorated", get<&NativeWindow::is_decorated>},
    {"isResizable", get<&NativeWindow::is_resizable>},
    {"isMaximizable", get<&NativeWindow::is_maximizable>},
    {"isMinimizable", get<&NativeWindow::is_minimizable>},
    {"isClosable", get<&NativeWindow::is_closable>},
    {"isVisible", get<&NativeWindow::is_visible>},
    {"title", get<&NativeWindow::title>},
    {"currentMonitor", get_monitor<&NativeWindow::current_monitor>},
    {"primaryMonitor", get_monitor<&NativeWindow::primary_monitor>},
    {"availableMonitors", available_monitors},
    {"theme", theme},
    {"center", act<&NativeWindow::center>},
    {"requestUserAttention", request_user_attention},
    {"setResizable", set_flag<&NativeWindow::set_resizable>},
    {"setMaximizable", set_flag<&NativeWindow::set_maximizable>},
    {"setMinimizable", set_flag<&NativeWindow::set_minimizable>},
    {"setClosable", set_flag<&NativeWindow::set_closable>},
    {"setTitle", set_title},
    {"maximize", act<&NativeWindow::maximize>},
    {"unmaximize", act<&NativeWindow::unmaximize>},
    {"minimize", act<&NativeWindow::minimize>},
    {"unminimize", act<&NativeWindow::unminimize>},
    {"show", act<&NativeWindow::show>},
    {"hide", act<&NativeWindow::hide>},
    {"close", close},
    {"toggleMaximize", toggle_maximize},
    {"setDecorations", set_flag<&NativeWindow::set_decorations>},
    {"setAlwaysOnTop", set_flag<&NativeWindow::set_always_on_top>},
    {"setContentProtected", set_flag<&NativeWindow::set_content_protected>},
    {"setFullscreen", set_flag<&NativeWindow::set_fullscreen>},
    {"setSkipTaskbar", set_flag<&NativeWindow::set_skip_taskbar>},
    {"setSize", set_size},
    {"setMinSize", set_size_limit<&NativeWindow::set_min_inner_size>},
    {"setMaxSize", set_size_limit<&NativeWindow::set_max_inner_size>},
    {"setPosition", set_position},
    {"setFocus", act<&NativeWindow::set_focus>},
    {"setIcon", set_icon},
    {"setCursorGrab", set_cursor_grab},
    {"setCursorVisible", set_flag<&NativeWindow::set_cursor_visible>},
    {"setCursorIcon", set_cursor_icon},
    {"setCursorPosition", set_cursor_position},
    {"setIgnoreCursorEvents", set_flag<&NativeWindow::set_ignore_cursor_events>},
    {"startDragging",
     [](const json::Fields&) -> Result<WindowOperation> {
       return on_native([](NativeWindow& window) { return window.start_dragging(); });
     }},
    {"print", act<&NativeWindow::print>},
    {"__toggleMaximize", toggle_maximize_if_resizable},
    {"__toggleDevtools", toggle_devtools},
};

// Built from kCommands on the first call and kept for later ones, so the names offered to
// json::tagged cannot drift from the table. The views point at string literals, which live as long
// as the program.
const std::vector<std::string_view>& command_types() {
  static const std::vector<std::string_view> types = [] {
    std::vector<std::string_view> all;
    for (const Command& command : kCommands) all.push_back(command.type);
    return all;
  }();
  return types;
}

}  // namespace

Result<WindowOperation> decode_window_operation(const json::Json& value) {
  const json::Tagged command =
      TRY(json::tagged(value, "WindowManagerCmd", "type", command_types()));
  for (const Command& known : kCommands) {
    // Only decodes: the returned operation has not touched a window yet. The decoder's own error,
    // such as a missing payload, is returned as it is.
    if (known.type == command.variant) return known.decode(command.fields);
  }
  // Covers a variant with no entry in the table, so each path through the function returns a
  // result.
  return std::unexpected(json::unknown_variant(command.variant, command_types()));
}

}  // namespace tarvuno::bridge
