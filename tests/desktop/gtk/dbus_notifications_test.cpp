// Notifications on a private session bus started here, answered by a notification service of the
// test's own on that bus: what the service is told, and how a missing or silent one ends.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "desktop/notification.hpp"

namespace tarvuno::desktop {
namespace {

// A dbus-daemon of its own for the test; the process's session bus while it lives.
class PrivateBus {
 public:
  // Starts the daemon, reads the address it prints on its standard output, and makes that the
  // session bus of this process. Code that looks up the session bus afterwards finds this one.
  PrivateBus() {
    // With --nofork the daemon does not move itself to another process, so the pid stored here is
    // the one to signal later.
    const gchar* argv[] = {"dbus-daemon", "--session",       "--nofork",
                           "--nopidfile", "--print-address", nullptr};
    gint out = -1;
    GError* error = nullptr;
    const bool spawned =
        g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                                 nullptr, nullptr, &pid_, nullptr, &out, nullptr, &error);
    if (!spawned) ADD_FAILURE() << error->message;
    FILE* stream = fdopen(out, "r");
    char line[1024] = {};
    // Blocks until the daemon has printed its address or closed its output.
    if (stream == nullptr || fgets(line, sizeof line, stream) == nullptr) {
      ADD_FAILURE() << "dbus-daemon named no address";
    }
    if (stream) fclose(stream);
    address_ = line;
    // Cuts the line break. If nothing else was read, find_last_not_of gives npos, npos + 1 wraps
    // to 0, and the address becomes empty.
    address_.erase(address_.find_last_not_of("\r\n") + 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    // The variable is removed, not put back to an earlier value.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    kill(pid_, SIGTERM);
    g_spawn_close_pid(pid_);
    unlink(config_path_.c_str());
  }
  const std::string& address() const { return address_; }

 private:
  GPid pid_ = 0;
  std::string config_path_;
  std::string address_;
};

// The arguments of Notify add up to the signature (susssasa{sv}i). The format string in
// method_call has to match it, so a change to one needs the same change in the other.
constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

// A notification service on the private bus, on a thread of its own. It records every Notify;
// a silent one never answers.
class TestService {
 public:
  struct Call {
    std::string app_name, app_icon, summary, body;
    std::int32_t expire = 0;
    // Holds one reference, which the service's destructor drops. Copies of a Call share the
    // pointer without a reference of their own, so they may use it only while the service lives.
    GVariant* hints = nullptr;
  };

  // Returns only when the service thread has registered its object and asked for the bus name, so
  // a notification sent next can reach it.
  TestService(const std::string& address, bool body_markup, bool silent)
      : body_markup_(body_markup), silent_(silent) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
  }
  // The loop must end and the thread be joined before the calls are released, because that thread
  // is the one adding to them.
  ~TestService() {
    g_main_loop_quit(loop_);
    thread_.join();
    for (Call& call : calls_) g_variant_unref(call.hints);
  }

  // Waits at most five seconds and returns false if fewer calls have come by then.
  bool wait_for_calls(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return calls_.size() >= count; });
  }
  // Copies the entry under the lock, as the service thread may be growing the vector. An index
  // past the end throws.
  Call call(std::size_t index) {
    std::lock_guard lock(mutex_);
    return calls_.at(index);
  }

 private:
  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls to the context that is the thread's default when the object is
    // registered. Pushing this one first makes method_call run on this thread, inside the loop
    // below.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    // Opens a connection of the service's own, so that it and the code under test are separate
    // peers on the bus.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&TestService::method_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    // The name is requested after the object is registered, so whoever finds the name also finds
    // the object behind it. The call waits for the bus to reply.
    GVariant* owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    // Gives back the references method_call took. The loop has ended and both places run on this
    // thread, so the list needs no lock.
    for (GDBusMethodInvocation* held : held_) g_object_unref(held);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  // Handles both methods on the service thread; the last argument is the service passed in at
  // registration.
  static void method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<TestService*>(data);
    if (std::string_view(method) == "GetCapabilities") {
      // The two lists differ only in "body-markup", the capability that decides whether the body
      // should arrive escaped.
      const gchar* markup[] = {"body", "body-markup", nullptr};
      const gchar* plain[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(^as)", self->body_markup_ ? markup : plain));
      return;
    }
    Call call;
    const gchar *app_name, *app_icon, *summary, *body;
    guint32 replaces;
    GVariantIter* actions;
    // The "&s" strings are borrowed from the parameters and are copied into the Call below. The
    // "as" gives an iterator that has to be freed, and "@a{sv}" a new reference to the hints,
    // which the Call keeps.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app_name, &replaces, &app_icon, &summary,
                  &body, &actions, &call.hints, &call.expire);
    g_variant_iter_free(actions);
    call.app_name = app_name;
    call.app_icon = app_icon;
    call.summary = summary;
    call.body = body;
    {
      std::lock_guard lock(self->mutex_);
      // Recorded before any reply is sent, so a caller that has its answer can rely on the call
      // being in the list.
      self->calls_.push_back(call);
    }
    self->changed_.notify_all();
    if (self->silent_) {
      // Kept without a reply, which leaves the caller waiting until its own time limit.
      self->held_.push_back(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
    } else {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    }
  }

  const bool body_markup_;
  const bool silent_;
  std::thread thread_;
  // Set by the service thread before it reports ready, so the destructor finds it filled in.
  GMainLoop* loop_ = nullptr;
  std::vector<GDBusMethodInvocation*> held_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::vector<Call> calls_;
};

// Builds a notification with a fixed sender and a 2 by 2 icon of four bytes per pixel, 16 bytes in
// all.
Notification notification(std::string title, std::string body, Sound sound) {
  return {.title = std::move(title),
          .body = std::move(body),
          .sound = std::move(sound),
          .sender = {.name = "Tarvuno",
                     .app_id = "com.tarvuno",
                     .icon_rgba = std::vector<std::uint8_t>(2 * 2 * 4, 0x80),
                     .icon_size = 2}};
}

bool has_hint(GVariant* hints, const char* name) {
  GVariant* value = g_variant_lookup_value(hints, name, nullptr);
  if (value) g_variant_unref(value);
  // After the unref the pointer is only compared with null, not followed.
  return value != nullptr;
}

// A hint that is missing or not a string gives an empty string. The text is borrowed from the
// hints and copied on return.
std::string string_hint(GVariant* hints, const char* name) {
  const gchar* value = nullptr;
  return g_variant_lookup(hints, name, "&s", &value) ? value : "";
}

TEST(DbusNotifications, TheServiceGetsTextsSoundAndTheShellsNameAndIcon) {
  // Declared before the service, so it is destroyed after it and the service's connection has a
  // bus until the end.
  PrivateBus bus;
  TestService service(bus.address(), /*body_markup=*/false, /*silent=*/false);

  ASSERT_TRUE(show_notification(
      notification("Room 4 & 5", "ends <soon>\nnow", {Sound::Kind::Event, "Mail"})));
  ASSERT_TRUE(show_notification(notification("quiet", "", {})));
  ASSERT_TRUE(
      show_notification(notification("bad \xff text", "", {Sound::Kind::SystemDefault, ""})));
  ASSERT_TRUE(service.wait_for_calls(3));

  const TestService::Call mail = service.call(0);
  EXPECT_EQ(mail.app_name, "Tarvuno");
  EXPECT_EQ(mail.summary, "Room 4 & 5");
  EXPECT_EQ(mail.body, "ends <soon>\nnow") << "a service without markup gets the text as given";
  // In the notification protocol, -1 leaves the display time to the service.
  EXPECT_EQ(mail.expire, -1);
  // The "Mail" event is sent under its name in the freedesktop sound naming scheme.
  EXPECT_EQ(string_hint(mail.hints, "sound-name"), "message-new-email");
  EXPECT_FALSE(has_hint(mail.hints, "suppress-sound"));
  gint32 width = 0, height = 0, rowstride = 0, bits = 0, channels = 0;
  gboolean alpha = FALSE;
  GVariant* pixels = nullptr;
  ASSERT_TRUE(g_variant_lookup(mail.hints, "image-data", "(iiibii@ay)", &width, &height, &rowstride,
                               &alpha, &bits, &channels, &pixels));
  // A row of two pixels at four channels of 8 bits is 8 bytes, and two rows make the 16 bytes of
  // pixel data checked next.
  EXPECT_EQ(std::tuple(width, height, rowstride, bool(alpha), bits, channels),
            std::tuple(2, 2, 8, true, 8, 4));
  EXPECT_EQ(g_variant_n_children(pixels), 16u);
  g_variant_unref(pixels);

  const TestService::Call quiet = service.call(1);
  gboolean suppress = FALSE;
  // A notification without a sound asks for silence outright, since the service might otherwise
  // play one of its own.
  EXPECT_TRUE(g_variant_lookup(quiet.hints, "suppress-sound", "b", &suppress) && suppress);
  EXPECT_FALSE(has_hint(quiet.hints, "sound-name"));

  const TestService::Call replaced = service.call(2);
  // D-Bus strings must be valid UTF-8, so the stray byte is replaced with U+FFFD and the
  // notification still goes out.
  EXPECT_EQ(replaced.summary, "bad \xef\xbf\xbd text");
  // For the system's default sound neither hint is sent, which leaves the choice to the service.
  EXPECT_FALSE(has_hint(replaced.hints, "sound-name"));
  EXPECT_FALSE(has_hint(replaced.hints, "suppress-sound"));
}

TEST(DbusNotifications, AServiceThatReadsMarkupGetsTheBodyEscaped) {
  PrivateBus bus;
  TestService service(bus.address(), /*body_markup=*/true, /*silent=*/false);
  ASSERT_TRUE(show_notification(notification("<i>t</i>", "<a href='x'>A</a> & B", {})));
  ASSERT_TRUE(service.wait_for_calls(1));
  // Markup applies to the body alone, so the summary arrives as written even here.
  EXPECT_EQ(service.call(0).summary, "<i>t</i>");
  EXPECT_EQ(service.call(0).body, "&lt;a href='x'&gt;A&lt;/a&gt; &amp; B");
}

TEST(DbusNotifications, NoServiceOrASilentOneFailsInBoundedTime) {
  PrivateBus bus;
  auto started = std::chrono::steady_clock::now();
  // No service has been started on this bus yet, so the call must fail at once instead of waiting
  // for an answer.
  EXPECT_FALSE(show_notification(notification("t", "b", {})));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

  TestService service(bus.address(), /*body_markup=*/false, /*silent=*/true);
  started = std::chrono::steady_clock::now();
  EXPECT_FALSE(show_notification(notification("t", "b", {})));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // The silent service did receive the call: the failure above came from the missing reply, not
  // from a failed delivery.
  EXPECT_TRUE(service.wait_for_calls(1));
}

TEST(DbusNotifications, NoSessionBusAtAll) {
  // Points at a socket that does not exist, so connecting to the bus already fails.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  EXPECT_FALSE(show_notification(notification("t", "b", {})));
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace tarvuno::desktop
