#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::host {

class WindowHost;
class Window;

// Extends the host: set up before any window exists, told of page loads and of the exit.
class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual std::string_view name() const = 0;
  // Runs on the UI thread before the configured windows are created.
  virtual Result<void> setup(WindowHost& host) = 0;
  virtual void on_page_load(Window& window, const std::string& url) {
    (void)window;
    (void)url;
  }
  // The event loop has ended.
  virtual void on_exit() {}
};

}  // namespace tarvuno::host
