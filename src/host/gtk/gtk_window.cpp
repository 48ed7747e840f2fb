#include "host/gtk/gtk_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "host/gtk/gtk_platform.hpp"
#include "host/gtk/gtk_print.hpp"
#include "host/gtk/host_channel.hpp"
#include "host/page_console.hpp"

extern const std::string_view kHostIpcScript;
extern const std::string_view kPageConsoleScript;

namespace tarvuno::host::gtk {
namespace {

// The script world of the host's private script; page scripts run in the default world.
constexpr const char* kHostWorld = "tarvuno-host";

// A document-start script of every frame's page world.
WebKitUserScript* new_document_script(std::string_view source) {
  const std::string text(source);
  return webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

void add_script(WebKitUserContentManager* content, std::string_view source) {
  WebKitUserScript* script = new_document_script(source);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The host's own channel: the message handler exists only in the host's world, and the one
// script of that world runs only in the top-level document.
void add_host_channel(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_in_world(content, "ipc", kHostWorld);
  const std::string text = host_world_script();
  WebKitUserScript* script = webkit_user_script_new_for_world(
      text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kHostWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// The page console of the top-level document, to the log: a script of the page world that
// catches it and one of the host's world that hands it on the channel.
void add_page_console(WebKitUserContentManager* content) {
  const std::string page_script(kPageConsoleScript);
  const std::string host_script = page_console_world_script();
  WebKitUserScript* scripts[] = {
      webkit_user_script_new(page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
      webkit_user_script_new_for_world(host_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kHostWorld,
                                       nullptr, nullptr),
  };
  for (WebKitUserScript* script : scripts) {
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

// A text as a GVariant string, checked once here rather than again by GVariant; null when it is
// not UTF-8 or holds a NUL.
GVariant* utf8_string(std::string_view text) {
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return nullptr;
  auto* serialised = static_cast<char*>(g_malloc(text.size() + 1));
  std::memcpy(serialised, text.data(), text.size());
  serialised[text.size()] = '\0';
  GBytes* bytes = g_bytes_new_take(serialised, text.size() + 1);
  GVariant* string = g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE);
  g_bytes_unref(bytes);
  return string;
}

// Whether the extension's JSON reading may take `json` otherwise than a script literal: a member
// named `__proto__`, even written with escapes, is the prototype in a literal but a member of
// its own there.
bool may_name_prototype(std::string_view json) {
  return json.find("__proto__") != std::string_view::npos ||
         json.find("\\u") != std::string_view::npos;
}

// The parameters of a call message (page_functions::kCallFormat); null for a call only a script
// carries as asked: one with a text that is not UTF-8 or a JSON text that may name `__proto__`.
GVariant* call_parameters(const PageCall& call) {
  for (const PageArgument& argument : call.arguments) {
    if (argument.kind == PageArgument::Kind::Json && may_name_prototype(argument.text)) {
      return nullptr;
    }
  }
  GVariant* function = utf8_string(call.function);
  if (function == nullptr) return nullptr;
  std::vector<GVariant*> arguments;
  arguments.reserve(call.arguments.size());
  for (const PageArgument& argument : call.arguments) {
    GVariant* text = utf8_string(argument.text);
    if (text == nullptr) {
      for (GVariant* made : arguments) g_variant_unref(g_variant_ref_sink(made));
      g_variant_unref(g_variant_ref_sink(function));
      return nullptr;
    }
    arguments.push_back(g_variant_new("(b@s)", argument.kind == PageArgument::Kind::Json, text));
  }
  return g_variant_new(
      "(@s@a(bs))", function,
      g_variant_new_array(G_VARIANT_TYPE("(bs)"), arguments.data(), arguments.size()));
}

// A logical value of a window description as GTK takes it: rounded, within X11's 16 bits.
int logical(double value, int lowest) {
  return static_cast<int>(std::lround(std::clamp(value, static_cast<double>(lowest), 32767.0)));
}

// The colour scheme of the window's pages, for what a page does not style itself: its
// background, form controls and scroll bars. A user style sheet, so the page's own
// `color-scheme` wins.
void add_color_scheme(WebKitUserContentManager* content, Theme theme) {
  WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      theme == Theme::Dark ? ":root { color-scheme: dark; }" : ":root { color-scheme: light; }",
      WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);
}

}  // namespace

GtkNativeWindow::GtkNativeWindow(NativeCallbacks callbacks, const WindowSpec& spec)
    : callbacks_(std::move(callbacks)),
      label_(spec.config.label),
      address_(spec.url),
      fallback_page_(spec.fallback_page),
      maximizable_(spec.config.maximizable),
      minimizable_(spec.config.minimizable) {}

// The window's frame, state and limits as its description asks; sizes and positions there are
// logical, GTK's own unit.
void GtkNativeWindow::configure(const WindowConfig& config) {
  GtkWindow* window = window_;
  set_title(config.title);
  const LogicalExtent size = within_desktop({logical(config.width, 1), logical(config.height, 1)});
  gtk_window_set_default_size(window, size.width, size.height);
  resizable_ = config.resizable;
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_focus_on_map(window, config.focus);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.x && config.y) {
    gtk_window_move(window, logical(*config.x, -32768), logical(*config.y, -32768));
  }
  auto extent = [](std::optional<double> width, std::optional<double> height, int absent) {
    const auto side = [absent](std::optional<double> value) {
      return value ? logical(*value, 0) : absent;
    };
    return width || height ? std::optional(LogicalExtent{side(width), side(height)}) : std::nullopt;
  };
  min_size_ = extent(config.min_width, config.min_height, 0);
  if (min_size_) min_size_ = within_desktop(*min_size_);
  max_size_ = extent(config.max_width, config.max_height, G_MAXINT);
  apply_size_limits();
  if (config.theme) own_theme_ = *config.theme == "dark" ? Theme::Dark : Theme::Light;
  if (config.transparent) {
    // The window paints nothing itself, so the page's transparent parts show what lies below.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
  if (config.maximized) maximize();
  if (config.fullscreen) gtk_window_fullscreen(window);
}

Result<std::unique_ptr<NativeWindow>> GtkNativeWindow::create(WebKitWebContext* context,
                                                              WebKitWebView* related,
                                                              const WindowSpec& spec,
                                                              NativeCallbacks callbacks,
                                                              bool log_page_console) {
  require_ui_thread();
  const WindowConfig& config = spec.config;
  std::unique_ptr<GtkNativeWindow> self(new GtkNativeWindow(std::move(callbacks), spec));
  self->log_page_console_ = log_page_console;

  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = self->window_;
  self->configure(config);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_host_channel(content);
  if (log_page_console) add_page_console(content);
  add_script(content, kHostIpcScript);
  self->add_document_scripts(content, spec.scripts);
  if (self->own_theme_) add_color_scheme(content, *self->own_theme_);

  // A related view takes its web context from the view it is related to.
  self->view_ = WEBKIT_WEB_VIEW(related != nullptr
                                    ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                   "user-content-manager", content, nullptr)
                                    : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                   "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(self->view_);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  if (config.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(self->view_, &clear);
  }

  self->connect_signals(content);
  self->watch(config);
  g_object_unref(content);

  self->layers_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(self->layers_), GTK_WIDGET(self->view_));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(self->layers_));
  gtk_widget_show(GTK_WIDGET(self->view_));
  gtk_widget_show(GTK_WIDGET(self->layers_));
  if (spec.load_page) webkit_web_view_load_uri(self->view_, self->address_.c_str());
  if (config.visible) gtk_widget_show(GTK_WIDGET(window));
  return std::unique_ptr<NativeWindow>(std::move(self));
}

GtkNativeWindow::~GtkNativeWindow() {
  require_ui_thread();
  if (destroyed_) return;
  stop_watching();
  if (WebKitWebView* overlay = release_overlay()) g_object_unref(overlay);
  g_signal_handlers_disconnect_by_data(window_, this);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  g_signal_handlers_disconnect_by_data(content, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void GtkNativeWindow::connect_signals(WebKitUserContentManager* content) {
  g_signal_connect(
      content, "script-message-received::ipc",
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        static_cast<GtkNativeWindow*>(self)->on_message(
            webkit_javascript_result_get_js_value(result));
      }),
      this);
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     static_cast<GtkNativeWindow*>(self)->on_load_changed(event);
                   }),
                   this);
  g_signal_connect(
      view_, "user-message-received",
      G_CALLBACK(+[](WebKitWebView*, WebKitUserMessage* message, gpointer self) -> gboolean {
        if (std::string_view(webkit_user_message_get_name(message)) != page_functions::kReady) {
          return FALSE;
        }
        static_cast<GtkNativeWindow*>(self)->page_functions_ = true;
        return TRUE;
      }),
      this);
  g_signal_connect(
      view_, "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self) {
        // A load given up for another is no failure of the page.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
          return FALSE;
        }
        return static_cast<GtkNativeWindow*>(self)->on_load_failed(uri) ? TRUE : FALSE;
      }),
      this);
  g_signal_connect(window_, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* self = static_cast<GtkNativeWindow*>(data);
                     WindowEventControl control;
                     self->callbacks_.on_event(CloseRequested{}, control);
                     return control.close_prevented();
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<GtkNativeWindow*>(data);
                     self->destroyed_ = true;
                     self->stop_watching();
                     if (WebKitWebView* overlay = self->release_overlay()) g_object_unref(overlay);
                     self->report(Destroyed{});
                   }),
                   this);
  g_signal_connect(window_, "configure-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer self) -> gboolean {
                     static_cast<GtkNativeWindow*>(self)->on_configure(*event);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(
      window_, "window-state-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
        static_cast<GtkNativeWindow*>(self)->on_state_changed(*event);
        return FALSE;
      }),
      this);
  g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkNativeWindow*>(self)->on_realize();
                   }),
                   this);
  g_signal_connect(window_, "focus-in-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkNativeWindow*>(self)->report(Focused{true});
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window_, "focus-out-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     static_cast<GtkNativeWindow*>(self)->report(Focused{false});
                     return FALSE;
                   }),
                   this);
  g_signal_connect(
      window_, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<GtkNativeWindow*>(data);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
        if (scale == self->last_scale_) return;
        self->last_scale_ = scale;
        self->report(ScaleFactorChanged{static_cast<double>(scale), self->inner_size()});
      }),
      this);
}

void GtkNativeWindow::watch(const WindowConfig& config) {
  auto report = [this](const WindowEvent& event) { this->report(event); };
  if (config.file_drop_enabled) {
    file_drop_ = std::make_unique<FileDropTarget>(GTK_WIDGET(view_), report);
  }
  if (own_theme_) {
    theme_variant_ = std::make_unique<ThemeVariant>(
        *own_theme_, std::vector<GtkWidget*>{GTK_WIDGET(window_), GTK_WIDGET(view_)});
    return;
  }
  theme_ = std::make_unique<ThemeWatch>([report](Theme theme) { report(ThemeChanged{theme}); });
}

void GtkNativeWindow::stop_watching() {
  file_drop_.reset();
  theme_variant_.reset();
  theme_.reset();
}

void GtkNativeWindow::report(const WindowEvent& event) {
  WindowEventControl control;
  callbacks_.on_event(event, control);
}

void GtkNativeWindow::on_message(JSCValue* value) {
  if (!jsc_value_is_string(value)) return;
  // The whole text, NUL bytes and all.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string message(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  std::optional<ChannelText> text = read_channel_text(std::move(message));
  if (!text) return;
  switch (text->kind) {
    case ChannelKind::page_message:
      return callbacks_.on_message(std::move(text->page_text));
    case ChannelKind::pointer_press:
      return on_pointer(true);
    case ChannelKind::pointer_move:
      return on_pointer(false);
    case ChannelKind::page_console:
      if (!log_page_console_) return;
      if (auto entry = read_page_console_entry(label_, text->page_text)) {
        log::report(entry->level, entry->line);
      }
      return;
  }
}

// Only the overlay's own page posts here; pointer reports do not concern it.
void GtkNativeWindow::on_overlay_message(JSCValue* value) {
  if (!jsc_value_is_string(value) || !on_overlay_post_) return;
  char* text = jsc_value_to_string(value);
  std::optional<ChannelText> message = read_channel_text(text != nullptr ? text : "");
  g_free(text);
  if (!message || message->kind != ChannelKind::page_message) return;
  // The handler may replace or hide the overlay, and with it this handler.
  const std::function<void(std::string)> on_post = on_overlay_post_;
  on_post(std::move(message->page_text));
}

void GtkNativeWindow::show_overlay(const std::string& html,
                                   std::function<void(std::string)> on_post) {
  require_ui_thread();
  hide_overlay();
  // A view and a content manager of its own, with the host's channel and nothing of the bridge;
  // in a web process of its own, apart from the pages of other origins.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_host_channel(content);
  add_script(content, kHostIpcScript);
  overlay_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                          webkit_web_view_get_context(view_),
                                          "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_ref_sink(overlay_);
  on_overlay_post_ = std::move(on_post);
  g_signal_connect(
      content, "script-message-received::ipc",
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        static_cast<GtkNativeWindow*>(self)->on_overlay_message(
            webkit_javascript_result_get_js_value(result));
      }),
      this);
  // The overlay shows its one page: a link, a drop or a script cannot take it elsewhere.
  g_signal_connect(overlay_, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer) -> gboolean {
                     if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                       WebKitNavigationAction* action =
                           webkit_navigation_policy_decision_get_navigation_action(
                               WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                       const char* uri =
                           webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                       if (uri != nullptr && std::string_view(uri) == "about:blank") return FALSE;
                     }
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   this);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(overlay_, &clear);
  gtk_overlay_add_overlay(layers_, GTK_WIDGET(overlay_));
  gtk_widget_show(GTK_WIDGET(overlay_));
  webkit_web_view_load_html(overlay_, html.c_str(), nullptr);
  gtk_widget_grab_focus(GTK_WIDGET(overlay_));
}

WebKitWebView* GtkNativeWindow::release_overlay() {
  if (overlay_ == nullptr) return nullptr;
  WebKitWebView* overlay = std::exchange(overlay_, nullptr);
  g_signal_handlers_disconnect_by_data(overlay, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(overlay), this);
  on_overlay_post_ = nullptr;
  return overlay;
}

void GtkNativeWindow::hide_overlay() {
  require_ui_thread();
  WebKitWebView* overlay = release_overlay();
  if (overlay == nullptr) return;
  gtk_container_remove(GTK_CONTAINER(layers_), GTK_WIDGET(overlay));
  // The view may be in the middle of reporting what its page posted: it goes once that is over.
  g_idle_add(
      +[](gpointer view) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(view));
        g_object_unref(view);
        return G_SOURCE_REMOVE;
      },
      overlay);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void GtkNativeWindow::on_load_changed(WebKitLoadEvent event) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view_);
  committed_url_ = uri == nullptr ? std::string() : std::string(uri);
  ++document_;
}

bool GtkNativeWindow::on_load_failed(const char* uri) {
  if (!fallback_page_) return false;
  webkit_web_view_load_alternate_html(view_, fallback_page_->c_str(), uri, nullptr);
  return true;
}

void GtkNativeWindow::on_configure(const GdkEventConfigure& event) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  const PhysicalSize size{static_cast<std::uint32_t>(event.width * scale),
                          static_cast<std::uint32_t>(event.height * scale)};
  const PhysicalPosition position{event.x * scale, event.y * scale};
  if (size != last_size_) {
    last_size_ = size;
    report(Resized{size});
  }
  if (position != last_position_) {
    last_position_ = position;
    report(Moved{position});
  }
}

// What needs the window's X surface is applied once GTK has made it.
void GtkNativeWindow::on_realize() {
  apply_functions();
  apply_input_shape();
  apply_cursor();
}

// A window the user may not resize was made resizable to be maximised; restored, it is fixed
// again, at the size it had before.
void GtkNativeWindow::on_state_changed(const GdkEventWindowState& event) {
  const bool maximized = (event.new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (maximized || resizable_ || !gtk_window_get_resizable(window_)) return;
  if (fixed_size_) gtk_window_resize(window_, fixed_size_->width, fixed_size_->height);
  fixed_size_.reset();
  gtk_window_set_resizable(window_, FALSE);
}

void GtkNativeWindow::evaluate_script(const std::string& script) {
  require_ui_thread();
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkNativeWindow::evaluate_script_then(const std::string& script,
                                           std::move_only_function<void()> done) {
  require_ui_thread();
  using Done = std::move_only_function<void()>;
  webkit_web_view_evaluate_javascript(
      view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Done> done(static_cast<Done*>(data));
        // What the script gave or threw is not wanted, only that it has run.
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view),
                                                                         result, nullptr)) {
          g_object_unref(value);
        }
        (*done)();
      },
      new Done(std::move(done)));
}

void GtkNativeWindow::call_function(const PageCall& call, std::move_only_function<void()> done) {
  require_ui_thread();
  GVariant* parameters = page_functions_ ? call_parameters(call) : nullptr;
  if (parameters == nullptr) return NativeWindow::call_function(call, std::move(done));
  if (!done) {
    webkit_web_view_send_message_to_page(view_,
                                         webkit_user_message_new(page_functions::kCall, parameters),
                                         nullptr, nullptr, nullptr);
    return;
  }
  using Done = std::move_only_function<void()>;
  webkit_web_view_send_message_to_page(
      view_, webkit_user_message_new(page_functions::kCallThen, parameters), nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Done> done(static_cast<Done*>(data));
        // The reply says only that the call has run, or could not.
        if (WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(
                WEBKIT_WEB_VIEW(view), result, nullptr)) {
          g_object_unref(reply);
        }
        (*done)();
      },
      new Done(std::move(done)));
}

void GtkNativeWindow::add_document_scripts(WebKitUserContentManager* content,
                                           const std::vector<std::string>& scripts) {
  for (const std::string& source : scripts) {
    UserScript script(new_document_script(source));
    webkit_user_content_manager_add_script(content, script.get());
    document_scripts_.push_back(std::move(script));
  }
}

// A script added to the content manager comes after every other, so the window's page scripts
// stay behind the host's own and keep their order among themselves.
void GtkNativeWindow::set_document_scripts(const std::vector<std::string>& scripts) {
  require_ui_thread();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
  for (const UserScript& script : document_scripts_) {
    webkit_user_content_manager_remove_script(content, script.get());
  }
  document_scripts_.clear();
  add_document_scripts(content, scripts);
}

// Loads the address again rather than reloading the history item: after a failed load that
// item is the engine's error page.
void GtkNativeWindow::reload() {
  require_ui_thread();
  webkit_web_view_load_uri(view_, address_.c_str());
}

std::string GtkNativeWindow::url() const {
  require_ui_thread();
  return committed_url_;
}

std::uint64_t GtkNativeWindow::document() const {
  require_ui_thread();
  return document_;
}

void GtkNativeWindow::print() {
  require_ui_thread();
  show_print_dialog(view_, window_);
}

// The inspector has a web view of its own only while it is open.
bool GtkNativeWindow::is_devtools_open() const {
  require_ui_thread();
  return webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(view_)) != nullptr;
}

void GtkNativeWindow::open_devtools() {
  require_ui_thread();
  webkit_web_inspector_show(webkit_web_view_get_inspector(view_));
}

void GtkNativeWindow::close_devtools() {
  require_ui_thread();
  webkit_web_inspector_close(webkit_web_view_get_inspector(view_));
}

NativeHandle GtkNativeWindow::native_handle() const {
  require_ui_thread();
  return window_;
}

}  // namespace tarvuno::host::gtk
