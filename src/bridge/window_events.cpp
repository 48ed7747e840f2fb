// Window changes reported by the host, turned into the reserved events pages listen to.
#include <type_traits>

#include "bridge/bridge.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {
namespace {

// Shared by the resize and scale-change events, so both give a size as an object with `width` and
// `height`.
json::Json size_payload(const host::PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}

json::Json paths_payload(const std::vector<std::string>& paths) {
  return json::Json(paths);
}

}  // namespace

// `std::visit` instantiates the lambda once for each alternative of the event, and `if constexpr`
// keeps only the branch for that type, so each branch may use members the other changes lack.
// `control` is touched only for a close request.
void Bridge::handle_window_event(host::Window& window, const host::WindowEvent& event,
                                 host::WindowEventControl& control) {
  std::visit(
      [&](const auto& change) {
        using Change = std::decay_t<decltype(change)>;
        // Window events have nobody to report a lost page to.
        auto emit = [&](std::string_view name, const json::Json& payload) {
          (void)events_.emit_from_window(window, name, payload);
        };
        if constexpr (std::is_same_v<Change, host::Resized>) {
          emit("host://resize", size_payload(change.size));
        } else if constexpr (std::is_same_v<Change, host::Moved>) {
          emit("host://move", {{"x", change.position.x}, {"y", change.position.y}});
        } else if constexpr (std::is_same_v<Change, host::CloseRequested>) {
          // The page that listens to its own close requests closes the window itself.
          if (events_.has_page_listener(window.label(), window.label(), "host://close-requested")) {
            control.prevent_close();
          }
          // Sent whether or not the close was prevented: a page that listens needs the event to
          // decide on closing. The `nullptr` payload arrives as JSON null.
          emit("host://close-requested", nullptr);
        } else if constexpr (std::is_same_v<Change, host::Destroyed>) {
          events_.window_destroyed(window);
        } else if constexpr (std::is_same_v<Change, host::Focused>) {
          emit(change.focused ? "host://focus" : "host://blur", nullptr);
        } else if constexpr (std::is_same_v<Change, host::ScaleFactorChanged>) {
          emit("host://scale-change",
               {{"scaleFactor", change.scale_factor}, {"size", size_payload(change.size)}});
        } else if constexpr (std::is_same_v<Change, host::ThemeChanged>) {
          // Any theme other than `Dark` is told to the page as "light".
          emit("host://theme-changed", change.theme == host::Theme::Dark ? "dark" : "light");
        } else if constexpr (std::is_same_v<Change, host::FileDropHovered>) {
          emit("host://file-drop-hover", paths_payload(change.paths));
        } else if constexpr (std::is_same_v<Change, host::FileDropped>) {
          // The paths enter the scope before the event goes out, so a page that reacts to the drop
          // finds them already allowed. Hovering above grants nothing.
          for (const std::string& path : change.paths) file_access_scope_.allow(path);
          emit("host://file-drop", paths_payload(change.paths));
        } else if constexpr (std::is_same_v<Change, host::FileDropCancelled>) {
          emit("host://file-drop-cancelled", nullptr);
        } else {
          // The condition depends on `Change`, so it is checked only if this branch is
          // instantiated: a new kind of change without its own branch stops the build here.
          static_assert(!sizeof(Change), "every window change has its event");
        }
      },
      event);
}

}  // namespace tarvuno::bridge
