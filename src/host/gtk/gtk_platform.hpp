#pragma once

#include <webkit2/webkit2.h>

#include "host/platform.hpp"

namespace tarvuno::host::gtk {

// The GTK 3 + WebKitGTK backend: the GTK main loop is the UI thread's event loop, and every web
// view shares one web context whose profile lives in the user's data folder.
class GtkPlatform final : public Platform {
 public:
  ~GtkPlatform() override;

  Result<void> init(const HostSettings& settings) override;
  void post(std::function<void()> task) override;
  bool on_ui_thread() const override;
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowSpec& spec,
                                                      NativeCallbacks callbacks,
                                                      NativeWindow* process_partner) override;
  void flush() override;
  void run() override;
  void quit() override;
  void shutdown() override;

 private:
  WebKitWebContext* context_ = nullptr;
  bool log_page_console_ = false;
};

// Stops the process when a GTK call is about to be made off the UI thread.
void require_ui_thread();

}  // namespace tarvuno::host::gtk
