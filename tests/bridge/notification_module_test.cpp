// The Notification module through the bridge: the permission answers, the notification it hands
// to the desktop and the refusals of bad options.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "bridge/modules/notification_module.hpp"
#include "bridge/scripts.hpp"
#include "core/executable_path.hpp"
#include "desktop/toast_xml.hpp"
#include "test_shell.hpp"

namespace tarvuno::bridge {
namespace {

using testing::TestShell;

// Waits for a script equal to the complete reply, so both the id and the exact JSON text must
// match.
bool has_reply(TestShell& shell, std::uint64_t id, const json::Json& value) {
  return shell.native("main").wait_for(
      [expected = reply_script(id, value.dump())](const std::string& s) { return s == expected; });
}

// The callback id is `id` and the error id is `id + 1`. A success is therefore awaited under `id`
// and a refusal under `id + 1`, and callers step their ids by two to keep the pairs apart.
void send(TestShell& shell, std::uint64_t id, const json::Json& message) {
  shell.post_message(
      "main",
      TestShell::message(id, id + 1, {{"__hostModule", "Notification"}, {"message", message}}));
}

// The notifications handed to the desktop, as they arrive on a thread of the shell's runtime:
// every test makes it before its shell.
struct Shown {
  // Guards notifications, which the runtime's thread fills while the test's thread reads.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<desktop::Notification> notifications;

  // The returned function holds a pointer to this object, so the object must outlive every task
  // that may still call it.
  ShowNotification show() {
    return [this](const desktop::Notification& n) -> Result<void> {
      {
        // The inner block frees the mutex before notify_all, so the woken thread can take it
        // straight away.
        std::lock_guard lock(mutex);
        notifications.push_back(n);
      }
      arrived.notify_all();
      // Reports failure after recording, which lets the tests show that the page's reply does not
      // depend on the desktop.
      return fail("no notification service");
    };
  }
  // Answers a copy of the notification numbered `count`, counting from one. After five seconds
  // without it the expectation fails and an empty notification comes back, so the vector is not
  // read past its end.
  desktop::Notification wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return notifications.size() >= count; }));
    return notifications.size() >= count ? notifications[count - 1] : desktop::Notification{};
  }
};

// Four bytes are one RGBA pixel, which fits an icon size of 1.
NotificationSettings settings(std::filesystem::path build_output_folder) {
  return {.app_name = "Tarvuno",
          .identifier = "com.tarvuno",
          .icon_rgba = std::vector<std::uint8_t>(4, 0xff),
          .icon_size = 1,
          .build_output_folder = std::move(build_output_folder)};
}

TEST(NotificationModule, PermissionIsAlwaysGranted) {
  Shown shown;
  TestShell shell({"main"});
  shell.bridge().add_module(std::make_unique<NotificationModule>(settings(""), shown.show()));
  send(shell, 10, {{"cmd", "requestNotificationPermission"}});
  // The extra field shows that unknown fields beside cmd are tolerated.
  send(shell, 12, {{"cmd", "isNotificationPermissionGranted"}, {"ignored", 1}});
  EXPECT_TRUE(has_reply(shell, 10, "granted"));
  EXPECT_TRUE(has_reply(shell, 12, true));
}

TEST(NotificationModule, RepliesNullAtOnceAndHandsTheNotificationToTheDesktop) {
  Shown shown;
  TestShell shell({"main"});
  shell.bridge().add_module(std::make_unique<NotificationModule>(settings(""), shown.show()));

  send(shell, 10,
       {{"cmd", "notification"},
        {"options",
         {{"title", "A & B"}, {"body", "line 1\nline 2"}, {"icon", "x.png"}, {"sound", "Mail"}}}});
  EXPECT_TRUE(has_reply(shell, 10, nullptr)) << "a desktop that fails changes nothing for the page";
  const desktop::Notification first = shown.wait_for(1);
  EXPECT_EQ(first.title, "A & B");
  EXPECT_EQ(first.body, "line 1\nline 2");
  EXPECT_EQ(first.sound, (desktop::Sound{desktop::Sound::Kind::Event, "Mail"}));
  EXPECT_EQ(first.sender.name, "Tarvuno");
  EXPECT_EQ(first.sender.app_id, "com.tarvuno");
  EXPECT_EQ(first.sender.icon_rgba.size(), 4u);

  // A null body arrives as an empty string, and leaving out the sound makes the notification
  // silent, where a named sound gave the Event kind above.
  send(shell, 12, {{"cmd", "notification"}, {"options", {{"title", "t"}, {"body", nullptr}}}});
  EXPECT_TRUE(has_reply(shell, 12, nullptr));
  const desktop::Notification second = shown.wait_for(2);
  EXPECT_EQ(second.body, "");
  EXPECT_EQ(second.sound.kind, desktop::Sound::Kind::Silent);
}

TEST(NotificationModule, NotificationsOfOnePageReachTheDesktopInTheOrderSent) {
  // Made first, so the shell's tasks are done with it before it goes.
  Shown shown;
  TestShell shell({"main"});
  shell.bridge().add_module(std::make_unique<NotificationModule>(settings(""), shown.show()));
  constexpr int kCount = 500;
  // All messages are delivered within one run on the UI thread, without waiting for replies
  // between them, so they can pile up and any reordering has a chance to show.
  shell.on_ui([&] {
    for (int i = 0; i < kCount; ++i) {
      const json::Json message = {{"cmd", "notification"},
                                  {"options", {{"title", std::to_string(i)}}}};
      shell.native("main").callbacks().on_message(TestShell::message(
          1000 + 2 * i, 1001 + 2 * i, {{"__hostModule", "Notification"}, {"message", message}}));
    }
  });
  // Used here just to wait. It takes and frees the mutex itself, so the lock below must come after
  // it.
  shown.wait_for(kCount);
  std::lock_guard lock(shown.mutex);
  // Counting the mismatches gives one failure with a number instead of up to 500 separate ones.
  int out_of_order = 0;
  for (int i = 0; i < kCount; ++i) {
    out_of_order += shown.notifications[static_cast<std::size_t>(i)].title != std::to_string(i);
  }
  EXPECT_EQ(out_of_order, 0);
}

TEST(NotificationModule, FromTheBuildOutputFolderToastsGoOutUnderTheStandInId) {
  Shown shown;
  TestShell shell({"main"});
  // The running test's own folder is passed as the build output folder, so the executable lies in
  // it. The other tests pass an empty path and keep the configured identifier.
  const std::filesystem::path here = current_executable()->parent_path();
  shell.bridge().add_module(std::make_unique<NotificationModule>(settings(here), shown.show()));
  send(shell, 10, {{"cmd", "notification"}, {"options", {{"title", "t"}}}});
  EXPECT_EQ(shown.wait_for(1).sender.app_id, desktop::kPowerShellAppId);
}

TEST(NotificationModule, BadOptionsAreRefusedWithTheDecodingText) {
  Shown shown;
  TestShell shell({"main"});
  shell.bridge().add_module(std::make_unique<NotificationModule>(settings(""), shown.show()));
  struct Case {
    json::Json message;
    std::string refusal;
  };
  const Case cases[] = {
      {{{"cmd", "notification"}}, "missing field `options`"},
      {{{"cmd", "notification"}, {"options", {{"body", "b"}}}}, "missing field `title`"},
      {{{"cmd", "notification"}, {"options", "t"}},
       "invalid type: string \"t\", expected struct NotificationOptions"},
      {{{"cmd", "notification"}, {"options", {{"title", "t"}, {"sound", 1}}}},
       "invalid type: integer `1`, expected a string"},
      {{{"cmd", "notification"}, {"options", {{"title", "t"}, {"icon", {1}}}}},
       "invalid type: sequence, expected a string"},
      {{{"cmd", "toast"}},
       "unknown variant `toast`, expected one of `notification`, `requestNotificationPermission`, "
       "`isNotificationPermissionGranted`"},
  };
  std::uint64_t id = 10;
  for (const Case& c : cases) {
    send(shell, id, c.message);
    // Refusals arrive under the error id, as plain JSON strings holding the decoding text.
    EXPECT_TRUE(has_reply(shell, id + 1, c.refusal)) << c.message.dump();
    id += 2;
  }
  // By now every refusal has been awaited, and none of the bad messages may have reached the
  // desktop.
  std::lock_guard lock(shown.mutex);
  EXPECT_TRUE(shown.notifications.empty());
}

}  // namespace
}  // namespace tarvuno::bridge
