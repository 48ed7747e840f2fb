#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/window_event.hpp"

namespace tarvuno::host {

// The platform's own window object, typed without the platform's headers: a GtkWindow with the
// GTK backend, an HWND with the Win32 one.
#if defined(TARVUNO_UI_WIN32)
using NativeHandle = struct HWND__*;
#else
using NativeHandle = struct _GtkWindow*;
#endif

// One native window with its web view, as a platform backend provides it. Every member is called
// on the UI thread only, and a backend checks that it is.
//
// A backend may finish creating the web view after `create_window` has returned (some engines
// make it asynchronously). Until it is ready: the document-start scripts of the window's spec are
// already in force for its first document; evaluations wait and run in the order asked, before
// any later one; `url` answers the empty text and `document` 0, because no document of the
// window's is showing yet; messages cannot arrive.
//
// Only the top-level document of a window speaks for it: a backend hands `on_message` the texts
// that document posts and never a text of one of its frames.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void minimize() = 0;
  virtual void set_decorations(bool decorations) = 0;
  virtual void set_title(const std::string& title) = 0;
  // Destroys the window at once, without a close request.
  virtual void destroy() = 0;

  virtual bool is_visible() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_decorated() const = 0;
  virtual double scale_factor() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalPosition outer_position() const = 0;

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
  // The address of the document the window shows now: the last one committed, never one a load
  // is still heading to.
  virtual std::string url() const = 0;
  // Counts the documents the window has shown; it changes when a new document is committed, so
  // work meant for one document can tell that it is gone.
  virtual std::uint64_t document() const = 0;
  // Loads the page of the window's spec again, or the address it was last pointed at.
  virtual void reload() = 0;

  virtual NativeHandle native_handle() const = 0;
};

}  // namespace tarvuno::host
