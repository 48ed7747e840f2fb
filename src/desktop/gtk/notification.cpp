// Desktop notifications through the freedesktop notification service on the session bus.
#include <gio/gio.h>

#include <memory>
#include <string>

#include "desktop/freedesktop_hints.hpp"
#include "desktop/notification.hpp"

namespace tarvuno::desktop {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kCallTimeoutMs = 3000;
// As the replaces-id of Notify, zero asks for a new notification, so an earlier one is never
// overwritten.
constexpr std::uint32_t kNoReplacement = 0;
constexpr std::int32_t kServerChoosesExpiry = -1;

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct GVariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using Connection = std::unique_ptr<GDBusConnection, GObjectUnref>;
using Variant = std::unique_ptr<GVariant, GVariantUnref>;

// Takes ownership of `error`: the result is built before g_clear_error frees the message. Only the
// local pointer is reset, so a caller must not touch its own afterwards. A null error gets the
// fixed text.
Error take_error(GError* error) {
  Error taken(error ? error->message : "unknown D-Bus failure");
  g_clear_error(&error);
  return taken;
}

// Bus texts must be UTF-8; anything else is replaced.
std::string valid_utf8(const std::string& text) {
  // With an explicit length GLib does not stop at an embedded NUL; it counts as invalid and
  // becomes U+FFFD, so the text after it survives.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

// A connection of its own, so a bus that goes away takes nothing else of the process with it.
Result<Connection> connect_session_bus() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) return std::unexpected(take_error(error));
  // The shared connection of g_bus_get_sync would end the process when the bus closes; this one
  // does not. The message-bus flag makes GDBus send the Hello that a bus expects first.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // Freed ahead of the check so that success and failure both release it.
  g_free(address);
  if (connection == nullptr) return std::unexpected(take_error(error));
  return Connection(connection);
}

// Blocks for up to kCallTimeoutMs. A floating `parameters` is consumed by the call, so callers do
// not release it. A reply of any type but `reply_type` arrives as an error, which lets callers
// unpack the result unchecked.
Result<Variant> call(GDBusConnection* bus, const char* method, GVariant* parameters,
                     const char* reply_type) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kService, kPath, kService, method, parameters,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                kCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) return std::unexpected(take_error(error));
  return Variant(reply);
}

// A failed query counts as no markup, so the notification is still attempted, with its body
// unescaped.
bool reads_body_markup(GDBusConnection* bus) {
  auto reply = call(bus, "GetCapabilities", nullptr, "(as)");
  if (!reply) return false;
  GVariantIter* capabilities = nullptr;
  // The iterator is allocated here and must be freed below; the "&s" strings are borrowed from the
  // reply, which has to outlive the loop.
  g_variant_get(reply->get(), "(as)", &capabilities);
  bool markup = false;
  const gchar* capability = nullptr;
  while (g_variant_iter_next(capabilities, "&s", &capability)) {
    if (std::string_view(capability) == "body-markup") markup = true;
  }
  g_variant_iter_free(capabilities);
  return markup;
}

void add_sound_hints(GVariantBuilder& hints, const Sound& sound) {
  const SoundHints sounds = sound_hints(sound);
  if (sounds.sound_name) {
    const std::string name(*sounds.sound_name);
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(name.c_str()));
  }
  if (sounds.suppress_sound) {
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  }
}

void add_icon_hint(GVariantBuilder& hints, const NotificationSender& sender) {
  const std::size_t size = sender.icon_size;
  constexpr std::size_t kChannels = 4;
  // The dimensions sent must match the data: a 64-pixel icon needs exactly 64 * 64 * 4 = 16384
  // bytes. Otherwise the hint is left out and the notification goes without this icon.
  if (size == 0 || sender.icon_rgba.size() != size * size * kChannels) return;
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, sender.icon_rgba.data(),
                                               sender.icon_rgba.size(), 1);
  const auto side = static_cast<gint32>(size);
  // Width, height, bytes per row, alpha flag, bits per channel, channels, pixels: 64, 64, 256,
  // TRUE, 8, 4 for a 64-pixel icon. The "@" takes the finished array and its floating reference.
  g_variant_builder_add(
      &hints, "{sv}", "image-data",
      g_variant_new("(iiibii@ay)", side, side, static_cast<gint32>(size * kChannels), TRUE, 8,
                    static_cast<gint32>(kChannels), pixels));
}

}  // namespace

Result<void> show_notification(const Notification& notification) {
  const Connection bus = TRY(connect_session_bus());
  const std::string body = valid_utf8(notification.body);

  GVariantBuilder hints;
  // The builder is released only when g_variant_new consumes it below, so a return added in
  // between would leak the hints.
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  add_sound_hints(hints, notification.sound);
  add_icon_hint(hints, notification.sender);

  const std::string name = valid_utf8(notification.sender.name);
  const std::string title = valid_utf8(notification.title);
  // Escaped only where the service parses markup; elsewhere the user would see the entities
  // themselves.
  const std::string shown_body = reads_body_markup(bus.get()) ? markup_escaped(body) : body;
  // The null builder for "as" gives an empty action list.
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", name.c_str(), kNoReplacement, "", title.c_str(),
                    shown_body.c_str(), nullptr, &hints, kServerChoosesExpiry);
  TRY(call(bus.get(), "Notify", parameters, "(u)"));
  return {};
}

}  // namespace tarvuno::desktop
