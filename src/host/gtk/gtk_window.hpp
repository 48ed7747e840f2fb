#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gtk/gtk_file_drop.hpp"
#include "host/gtk/gtk_theme.hpp"
#include "host/platform.hpp"

namespace tarvuno::host::gtk {

// A GtkWindow holding one WebKitWebView. Signal handlers report to the host's callbacks. GTK
// measures in logical pixels: the window's integer scale factor turns them into physical ones.
//
// The members are spread over files by concern: creation, signals and the web view
// (gtk_window.cpp), showing, state and looks (gtk_window_state.cpp), sizes, positions and
// monitors (gtk_window_geometry.cpp), the pointer (gtk_window_pointer.cpp).
class GtkNativeWindow final : public NativeWindow {
 public:
  // With `related`, the new web view runs its pages in that view's web process. With
  // `log_page_console`, the page console of its top-level documents goes to the log.
  static Result<std::unique_ptr<NativeWindow>> create(WebKitWebContext* context,
                                                      WebKitWebView* related,
                                                      const WindowSpec& spec,
                                                      NativeCallbacks callbacks,
                                                      bool log_page_console);
  WebKitWebView* view() const { return view_; }
  ~GtkNativeWindow() override;

  void show() override;
  void hide() override;
  void maximize() override;
  void unmaximize() override;
  void minimize() override;
  void unminimize() override;
  void set_fullscreen(bool fullscreen) override;
  void set_focus() override;
  void request_user_attention(std::optional<UserAttention> attention) override;
  void destroy() override;
  bool is_visible() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_focused() const override;

  void set_decorations(bool decorations) override;
  void set_title(const std::string& title) override;
  void set_resizable(bool resizable) override;
  void set_maximizable(bool maximizable) override;
  void set_minimizable(bool minimizable) override;
  void set_closable(bool closable) override;
  void set_always_on_top(bool always_on_top) override;
  void set_skip_taskbar(bool skip) override;
  void set_content_protected(bool protect) override;
  void set_icon(const WindowIcon& icon) override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_maximizable() const override;
  bool is_minimizable() const override;
  bool is_closable() const override;
  std::string title() const override;
  Theme theme() const override;

  double scale_factor() const override;
  PhysicalSize inner_size() const override;
  PhysicalSize outer_size() const override;
  PhysicalPosition inner_position() const override;
  PhysicalPosition outer_position() const override;
  void set_inner_size(PhysicalSize size) override;
  void set_min_inner_size(std::optional<PhysicalSize> size) override;
  void set_max_inner_size(std::optional<PhysicalSize> size) override;
  void set_outer_position(PhysicalPosition position) override;
  void center() override;
  std::optional<Monitor> current_monitor() const override;
  std::optional<Monitor> primary_monitor() const override;
  std::vector<Monitor> available_monitors() const override;

  Result<void> set_cursor_grab(bool grab) override;
  void set_cursor_visible(bool visible) override;
  void set_cursor_icon(CursorIcon icon) override;
  Result<void> set_cursor_position(PhysicalPosition position) override;
  void set_ignore_cursor_events(bool ignore) override;
  Result<void> start_dragging() override;

  void evaluate_script(const std::string& script) override;
  void evaluate_script_then(const std::string& script,
                            std::move_only_function<void()> done) override;
  void call_function(const PageCall& call, std::move_only_function<void()> done) override;
  std::string url() const override;
  std::uint64_t document() const override;
  void set_document_scripts(const std::vector<std::string>& scripts) override;
  void reload() override;
  void print() override;
  bool is_devtools_open() const override;
  void open_devtools() override;
  void close_devtools() override;
  void show_overlay(const std::string& html, std::function<void(std::string)> on_post) override;
  void hide_overlay() override;
  NativeHandle native_handle() const override;

 private:
  // A size in GTK's logical pixels.
  struct LogicalExtent {
    int width = 0, height = 0;
  };
  struct UserScriptUnref {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
  };
  using UserScript = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

  GtkNativeWindow(NativeCallbacks callbacks, const WindowSpec& spec);

  void configure(const WindowConfig& config);
  void connect_signals(WebKitUserContentManager* content);
  void add_document_scripts(WebKitUserContentManager* content,
                            const std::vector<std::string>& scripts);
  void watch(const WindowConfig& config);
  // Stops the file-drop and theme reports; runs before the widgets are destroyed.
  void stop_watching();
  void report(const WindowEvent& event);
  void on_message(JSCValue* value);
  void on_overlay_message(JSCValue* value);
  // Lets go of the overlay's view without a signal of it reaching this window again.
  WebKitWebView* release_overlay();
  void on_load_changed(WebKitLoadEvent event);
  bool on_load_failed(const char* uri);
  void on_configure(const GdkEventConfigure& event);
  void on_realize();
  void on_state_changed(const GdkEventWindowState& event);
  // Edge resizing of undecorated windows, driven by the page's pointer reports.
  void on_pointer(bool pressed);

  int scale() const;
  // Physical to logical, within what X11 can take: a side of at least one pixel, a coordinate.
  int to_logical(std::uint32_t physical) const;
  int to_logical_coordinate(std::int32_t physical) const;
  LogicalExtent within_desktop(LogicalExtent extent) const;
  // The window's X surface, or null before the window is first shown.
  GdkWindow* surface() const;
  // The window manager offers only the functions the window allows.
  void apply_functions() const;
  void apply_size_limits();
  void apply_cursor() const;
  void apply_input_shape() const;

  NativeCallbacks callbacks_;
  std::string label_;
  bool log_page_console_ = false;
  std::string address_;  // what the window was last pointed at
  std::optional<std::string> fallback_page_;
  std::string committed_url_;
  std::uint64_t document_ = 0;
  // The web-process extension keeps this view's page functions compiled (host_channel.hpp).
  bool page_functions_ = false;
  GtkWindow* window_ = nullptr;
  GtkOverlay* layers_ = nullptr;  // the page's view, and over it the overlay's when one shows
  WebKitWebView* view_ = nullptr;
  std::vector<UserScript> document_scripts_;  // the page scripts, as last set
  WebKitWebView* overlay_ = nullptr;
  std::function<void(std::string)> on_overlay_post_;
  bool destroyed_ = false;
  PhysicalSize last_size_;
  PhysicalPosition last_position_;
  int last_scale_ = 1;
  // Whether the user may resize the window. GTK's own flag follows it, except while a window the
  // user may not resize is maximised: the window manager maximises only a resizable one.
  bool resizable_ = true;
  // The size of such a window before it was maximised.
  std::optional<LogicalExtent> fixed_size_;
  bool maximizable_ = true;
  bool minimizable_ = true;
  std::optional<LogicalExtent> min_size_;
  std::optional<LogicalExtent> max_size_;
  CursorIcon cursor_icon_ = CursorIcon::Default;
  bool cursor_visible_ = true;
  bool ignore_cursor_events_ = false;
  std::unique_ptr<FileDropTarget> file_drop_;
  // A window with a theme of its own keeps it; one without follows the settings.
  std::optional<Theme> own_theme_;
  std::unique_ptr<ThemeVariant> theme_variant_;
  std::unique_ptr<ThemeWatch> theme_;
};

}  // namespace tarvuno::host::gtk
