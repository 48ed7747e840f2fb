// The window host's web-process extension: it keeps the page functions the host calls compiled
// for each page's top-level document and calls them when the host asks (host_channel.hpp),
// so such a call compiles nothing after its first one in a document. It acts only in the
// top-level document's page world, never in a frame, and forgets a document's functions when
// the document goes.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/gtk/host_channel.hpp"

namespace {

namespace messages = tarvuno::host::gtk::page_functions;

constexpr const char* kStateKey = "tarvuno-page-functions";

// What one page keeps: its top-level frame, and the functions compiled for the document that
// frame shows (the JavaScript context they were compiled in is that document's).
class PageState {
 public:
  PageState() = default;
  PageState(const PageState&) = delete;
  PageState& operator=(const PageState&) = delete;
  ~PageState() {
    forget_document();
    if (frame_ != nullptr) g_object_unref(frame_);
  }

  void set_frame(WebKitFrame* frame) {
    if (frame == frame_) return;
    g_object_ref(frame);
    if (frame_ != nullptr) g_object_unref(frame_);
    frame_ = frame;
  }

  void forget_document() {
    for (auto& [source, function] : functions_) g_object_unref(function);
    functions_.clear();
    if (context_ != nullptr) g_object_unref(std::exchange(context_, nullptr));
  }

  // Calls `source` with `arguments` in the top-level document, compiling it first if this
  // document has not run it yet.
  void call(std::string_view source, GVariantIter* arguments) {
    if (frame_ == nullptr) return;
    JSCContext* context = webkit_frame_get_js_context(frame_);
    if (context != context_) {
      forget_document();
      context_ = context;
    } else {
      g_object_unref(context);
    }
    JSCValue* function = compiled(source);
    if (function == nullptr) return;
    std::vector<JSCValue*> values;
    gboolean is_json = FALSE;
    const char* text = nullptr;
    bool complete = true;
    while (g_variant_iter_next(arguments, "(b&s)", &is_json, &text)) {
      JSCValue* value =
          is_json ? jsc_value_new_from_json(context_, text) : jsc_value_new_string(context_, text);
      if (value == nullptr) {
        complete = false;
        break;
      }
      values.push_back(value);
    }
    if (complete) {
      JSCValue* result =
          jsc_value_function_callv(function, static_cast<guint>(values.size()), values.data());
      if (result != nullptr) g_object_unref(result);
    }
    for (JSCValue* value : values) g_object_unref(value);
    jsc_context_clear_exception(context_);
  }

 private:
  JSCValue* compiled(std::string_view source) {
    std::string key(source);
    if (const auto found = functions_.find(key); found != functions_.end()) return found->second;
    // A function expression, as the host writes it into a script when it calls it there.
    const std::string expression = "(" + key + ")";
    JSCValue* function =
        jsc_context_evaluate(context_, expression.data(), static_cast<gssize>(expression.size()));
    if (jsc_context_get_exception(context_) != nullptr || function == nullptr ||
        !jsc_value_is_function(function)) {
      jsc_context_clear_exception(context_);
      if (function != nullptr) g_object_unref(function);
      return nullptr;
    }
    return functions_.emplace(std::move(key), function).first->second;
  }

  WebKitFrame* frame_ = nullptr;
  JSCContext* context_ = nullptr;
  std::unordered_map<std::string, JSCValue*> functions_;
};

PageState& state_of(WebKitWebPage* page) {
  auto* state = static_cast<PageState*>(g_object_get_data(G_OBJECT(page), kStateKey));
  if (state == nullptr) {
    state = new PageState();
    g_object_set_data_full(G_OBJECT(page), kStateKey, state,
                           [](gpointer data) { delete static_cast<PageState*>(data); });
  }
  return *state;
}

// A new document's window object in the page world: for the top-level frame, the functions of
// the document before are gone with it.
void window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  PageState& state = state_of(page);
  state.set_frame(frame);
  state.forget_document();
}

gboolean user_message_received(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const std::string_view name = webkit_user_message_get_name(message);
  const bool then = name == messages::kCallThen;
  if (!then && name != messages::kCall) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(messages::kCallFormat))) {
    const char* source = nullptr;
    GVariantIter* arguments = nullptr;
    g_variant_get(parameters, "(&sa(bs))", &source, &arguments);
    state_of(page).call(source, arguments);
    g_variant_iter_free(arguments);
  }
  if (then)
    webkit_user_message_send_reply(message, webkit_user_message_new(messages::kCalled, nullptr));
  return TRUE;
}

void page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(user_message_received), nullptr);
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(messages::kReady, nullptr),
                                       nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(window_object_cleared), nullptr);
}
