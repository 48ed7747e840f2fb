// Seam: the window interface, typed without toolkit headers; each UI backend implements it (gtk/).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "host/window_attributes.hpp"
#include "host/window_event.hpp"

namespace tarvuno::host {

// One argument of a page call: a value written as JSON text, which the function gets as the page
// would read that text as a script literal, or a string handed over as it is.
struct PageArgument {
  enum class Kind { Json, String };
  Kind kind;
  std::string text;

  static PageArgument json(std::string text) { return {Kind::Json, std::move(text)}; }
  static PageArgument string(std::string text) { return {Kind::String, std::move(text)}; }
};

// A call of a JavaScript function in a page's top frame. `function` is the source of a function
// expression that lives as long as the process and is the same text for every call of that
// function, so a backend may compile it once per document, out of the page's reach, and call it
// from then on without compiling anything; one that cannot evaluates `page_call_script`, which
// compiles it each time. A function must therefore act the same whether it is compiled for this
// call or was compiled for an earlier one.
struct PageCall {
  std::string_view function;
  std::vector<PageArgument> arguments;
};

// `(<function>)(<arguments>)`: JSON texts as they are, strings as JSON string literals.
std::string page_call_script(const PageCall& call);

// The platform's own window object, typed without the platform's headers: a GtkWindow with the
// GTK backend, an HWND with the Win32 one.
#if defined(TARVUNO_UI_WIN32)
using NativeHandle = struct HWND__*;
#else
using NativeHandle = struct _GtkWindow*;
#endif

// One native window with its web view, as a platform backend provides it. Every member is called
// on the UI thread only, and a backend checks that it is. Sizes and positions are physical
// pixels; a backend whose toolkit works in logical ones converts with its scale factor. Each
// operation is one call of the platform's window API, so every backend maps it directly.
//
// A backend may finish creating the web view after `create_window` has returned (some engines
// make it asynchronously). Until it is ready: the document-start scripts of the window's spec are
// already in force for its first document; evaluations wait and run in the order asked, before
// any later one; `url` answers the empty text and `document` 0, because no document of the
// window's is showing yet; messages cannot arrive; the developer tools count as closed and
// opening or closing them, like printing, does nothing.
//
// Only the top-level document of a window speaks for it: a backend hands `on_message` the texts
// that document posts and never a text of one of its frames.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  // Showing and state.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void minimize() = 0;
  virtual void unminimize() = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;
  // Brings the window to the front and gives it the keyboard focus.
  virtual void set_focus() = 0;
  // None stops a request still pending.
  virtual void request_user_attention(std::optional<UserAttention> attention) = 0;
  // Destroys the window at once, without a close request.
  virtual void destroy() = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_focused() const = 0;

  // Frame, capabilities and looks.
  virtual void set_decorations(bool decorations) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_resizable(bool resizable) = 0;
  virtual void set_maximizable(bool maximizable) = 0;
  virtual void set_minimizable(bool minimizable) = 0;
  virtual void set_closable(bool closable) = 0;
  virtual void set_always_on_top(bool always_on_top) = 0;
  virtual void set_skip_taskbar(bool skip) = 0;
  // Keeps the window's content out of screen captures where the platform can.
  virtual void set_content_protected(bool protect) = 0;
  // `icon` holds width × height pixels.
  virtual void set_icon(const WindowIcon& icon) = 0;

  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual std::string title() const = 0;
  virtual Theme theme() const = 0;

  // Geometry: the inner size and position are those of the client area, the outer ones those of
  // the whole window with its frame.
  virtual double scale_factor() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual PhysicalPosition inner_position() const = 0;
  virtual PhysicalPosition outer_position() const = 0;
  // No larger than the desktop as a whole: a backend holds bigger sizes there.
  virtual void set_inner_size(PhysicalSize size) = 0;
  // None removes the limit.
  virtual void set_min_inner_size(std::optional<PhysicalSize> size) = 0;
  virtual void set_max_inner_size(std::optional<PhysicalSize> size) = 0;
  virtual void set_outer_position(PhysicalPosition position) = 0;
  // Centres the window on the monitor it is on.
  virtual void center() = 0;

  virtual std::optional<Monitor> current_monitor() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::vector<Monitor> available_monitors() const = 0;

  // The pointer over the window.
  virtual Result<void> set_cursor_grab(bool grab) = 0;
  virtual void set_cursor_visible(bool visible) = 0;
  virtual void set_cursor_icon(CursorIcon icon) = 0;
  // `position` is relative to the client area.
  virtual Result<void> set_cursor_position(PhysicalPosition position) = 0;
  // Lets clicks pass through the window to what lies below it.
  virtual void set_ignore_cursor_events(bool ignore) = 0;
  // Moves the window with the pointer while the primary button stays pressed.
  virtual Result<void> start_dragging() = 0;

  // The web view.
  // Evaluates `script` in the top frame of the window's page; the outcome is not reported.
  virtual void evaluate_script(const std::string& script) = 0;
  // Evaluates `script` like `evaluate_script`, then calls `done` on the UI thread once the page
  // has run it, or the engine has given up on it; a caller can hold back what comes next until
  // then. Backends whose evaluation is synchronous keep this default.
  virtual void evaluate_script_then(const std::string& script,
                                    std::move_only_function<void()> done) {
    evaluate_script(script);
    done();
  }
  // Calls a page function in the top frame of the window's page (`PageCall` above), and then,
  // if given, `done` as `evaluate_script_then` does. Backends that cannot keep a compiled
  // function keep this default, which evaluates the call as a script.
  virtual void call_function(const PageCall& call, std::move_only_function<void()> done) {
    if (done) {
      evaluate_script_then(page_call_script(call), std::move(done));
    } else {
      evaluate_script(page_call_script(call));
    }
  }
  // The address of the document the window shows now: the last one committed, never one a load
  // is still heading to.
  virtual std::string url() const = 0;
  // Counts the documents the window has shown; it changes when a new document is committed, so
  // work meant for one document can tell that it is gone.
  virtual std::uint64_t document() const = 0;
  // Replaces the document-start scripts of the window's spec for the documents that start from
  // now on; the document shown keeps what it ran.
  virtual void set_document_scripts(const std::vector<std::string>& scripts) = 0;
  // Loads the page of the window's spec again, or the address it was last pointed at.
  virtual void reload() = 0;
  // Opens the page's print dialog and returns without waiting for it.
  virtual void print() = 0;
  virtual bool is_devtools_open() const = 0;
  virtual void open_devtools() = 0;
  virtual void close_devtools() = 0;

  // The shell's own page over the window's page: `html` in a web view of its own that fills the
  // window above the page and takes the keyboard. That view runs no script of the bridge and
  // loads nothing but `html`; only the texts its page posts through `window.ipc` reach `on_post`,
  // on the UI thread, and no text of the page below or of any other document does. Showing
  // another replaces it; hiding it gives the page below its input back.
  virtual void show_overlay(const std::string& html, std::function<void(std::string)> on_post) = 0;
  virtual void hide_overlay() = 0;

  virtual NativeHandle native_handle() const = 0;
};

}  // namespace tarvuno::host
