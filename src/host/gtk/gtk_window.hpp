#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/gtk/gtk_file_drop.hpp"
#include "host/gtk/gtk_theme.hpp"
#include "host/platform.hpp"

namespace tarvuno::host::gtk {

// A GtkWindow holding one WebKitWebView. Signal handlers report to the host's callbacks.
class GtkNativeWindow final : public NativeWindow {
 public:
  static Result<std::unique_ptr<NativeWindow>> create(WebKitWebContext* context,
                                                      const WindowSpec& spec,
                                                      NativeCallbacks callbacks);
  ~GtkNativeWindow() override;

  void show() override;
  void hide() override;
  void maximize() override;
  void unmaximize() override;
  void minimize() override;
  void set_decorations(bool decorations) override;
  void set_title(const std::string& title) override;
  void destroy() override;

  bool is_visible() const override;
  bool is_maximized() const override;
  bool is_decorated() const override;
  double scale_factor() const override;
  PhysicalSize inner_size() const override;
  PhysicalPosition outer_position() const override;

  void evaluate_script(const std::string& script) override;
  void evaluate_script_then(const std::string& script,
                            std::move_only_function<void()> done) override;
  std::string url() const override;
  std::uint64_t document() const override;
  void reload() override;
  NativeHandle native_handle() const override;

 private:
  GtkNativeWindow(NativeCallbacks callbacks, const WindowSpec& spec);

  void connect_signals(WebKitUserContentManager* content);
  void watch(const WindowConfig& config);
  // Stops the file-drop and theme reports; runs before the widgets are destroyed.
  void stop_watching();
  void report(const WindowEvent& event);
  void on_message(JSCValue* value);
  void on_load_changed(WebKitLoadEvent event);
  bool on_load_failed(const char* uri);
  void on_configure(const GdkEventConfigure& event);
  // Edge resizing of undecorated windows, driven by the page's pointer reports.
  void on_pointer(bool pressed);

  NativeCallbacks callbacks_;
  bool resizable_;
  std::string address_;  // what the window was last pointed at
  std::optional<std::string> fallback_page_;
  std::string committed_url_;
  std::uint64_t document_ = 0;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool destroyed_ = false;
  PhysicalSize last_size_;
  PhysicalPosition last_position_;
  int last_scale_ = 1;
  std::unique_ptr<FileDropTarget> file_drop_;
  std::unique_ptr<ThemeWatch> theme_;
};

}  // namespace tarvuno::host::gtk
