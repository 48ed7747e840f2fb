#pragma once

#include <string>

#include "host/window_event.hpp"

namespace tarvuno::host {

// One native window with its web view, as a platform backend provides it. Every member is
// called on the UI thread only.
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
  // The address of the page shown now.
  virtual std::string url() const = 0;
  virtual void reload() = 0;

  // The platform's own window object (GtkWindow*, HWND), for owner windows of dialogs.
  virtual void* handle() const = 0;
};

}  // namespace tarvuno::host
