// The App and Dialog modules through the bridge: their answers, refusals and the dialogs they ask.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "bridge/host_version.hpp"
#include "bridge/message.hpp"
#include "bridge/modules/app_module.hpp"
#include "bridge/modules/dialog_module.hpp"
#include "bridge/scripts.hpp"
#include "runtime/runtime.hpp"
#include "test_shell.hpp"

namespace tarvuno::bridge {
namespace {

using testing::TestShell;

// Waits for a script equal to the whole expected reply, since replies arrive from elsewhere at a
// later time. A right value sent to the wrong callback id does not match.
bool has_reply(TestShell& shell, std::uint64_t id, const json::Json& value) {
  return shell.native("main").wait_for(
      [expected = reply_script(id, value.dump())](const std::string& s) { return s == expected; });
}

// Posts a module message from the main window; the callbacks are `id` and `id + 1`.
void send(TestShell& shell, std::uint64_t id, std::string_view module, const json::Json& message) {
  // The outer object names the module under `__hostModule`, and the module's own command travels
  // inside `message`.
  shell.post_message(
      "main", TestShell::message(id, id + 1, {{"__hostModule", module}, {"message", message}}));
}

TEST(AppModule, AnswersNamesAndVersionsAndRefusesShowAndHide) {
  TestShell shell({"main"});
  shell.bridge().add_module(
      std::make_unique<AppModule>(AppInfo{.name = "Tarvuno", .version = "1.0.1-rc.1+7"}));
  struct Case {
    json::Json message;
    std::uint64_t answered_to;  // 0: the success callback, 1: the error callback
    json::Json value;
  };
  // Fields a command does not know, such as `extra`, do not make it fail. show and hide are known
  // but refused, which reads differently from the unknown `quit`.
  const Case cases[] = {
      {{{"cmd", "getAppName"}}, 0, "Tarvuno"},
      {{{"cmd", "getAppVersion"}, {"extra", {1, 2}}}, 0, "1.0.1-rc.1+7"},
      {{{"cmd", "getHostVersion"}}, 0, std::string(kHostVersion)},
      {{{"cmd", "show"}}, 1, not_allowed("app > show")},
      {{{"cmd", "hide"}, {"anything", nullptr}}, 1, not_allowed("app > hide")},
      {{{"cmd", "quit"}},
       1,
       "unknown variant `quit`, expected one of `getAppVersion`, `getAppName`, `getHostVersion`, "
       "`show`, `hide`"},
      {json::Json::object(), 1, "missing field `cmd`"},
  };
  // Each message uses two ids, the first for success and the next for an error: 10 and 11, then 12
  // and 13. Steps of two keep a late reply from passing for another case's answer.
  std::uint64_t id = 10;
  for (const Case& c : cases) {
    send(shell, id, "App", c.message);
    EXPECT_TRUE(has_reply(shell, id + c.answered_to, c.value)) << c.message.dump();
    id += 2;
  }
}

TEST(AppModule, TheHostVersionIsMajorMinorPatch) {
  // Exactly two dots and otherwise only digits, so a suffix such as `-rc.1` fails here.
  const std::string version(kHostVersion);
  ASSERT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_TRUE(std::all_of(version.begin(), version.end(), [](char c) {
    return c == '.' || (c >= '0' && c <= '9');
  })) << version;
}

// Records the dialogs asked for and answers each with `answer`.
struct AskedDialogs {
  // Guards `asked`, which the dialog function fills while the test's thread reads it.
  std::mutex mutex;
  std::vector<dialog::MessageDialog> asked;
  bool answer = true;

  // The returned function refers to this object, so the object must still exist at each call.
  ShowDialog show() {
    return [this](host::WindowHost&, const dialog::MessageDialog& d) {
      std::lock_guard lock(mutex);
      asked.push_back(d);
      return answer;
    };
  }
};

TEST(DialogModule, AskBuildsTheDialogFromItsFields) {
  TestShell shell({"main"});
  AskedDialogs dialogs;
  shell.bridge().add_module(std::make_unique<DialogModule>("Tarvuno", dialogs.show()));
  using Kind = dialog::Kind;
  using Set = dialog::Buttons::Set;
  struct Case {
    json::Json message;
    std::string title;
    Kind kind;
    Set buttons;
    std::string ok, cancel;
  };
  // A null field counts as a missing one: the title falls back to the product name, the kind to
  // Info and the buttons to yes/no. The type is matched without regard to case, an unknown one
  // such as `question` gives Info, and a pair of labels switches to custom OK and cancel buttons.
  const Case cases[] = {
      {{{"message", "Quit?"}}, "Tarvuno", Kind::Info, Set::YesNo, "", ""},
      {{{"message", "Q"}, {"title", nullptr}, {"type", nullptr}, {"buttonLabels", nullptr}},
       "Tarvuno",
       Kind::Info,
       Set::YesNo,
       "",
       ""},
      {{{"message", "Q"}, {"title", "Rentals"}, {"type", "WARNING"}},
       "Rentals",
       Kind::Warning,
       Set::YesNo,
       "",
       ""},
      {{{"message", "Q"}, {"type", "Error"}}, "Tarvuno", Kind::Error, Set::YesNo, "", ""},
      {{{"message", "Q"}, {"type", "question"}}, "Tarvuno", Kind::Info, Set::YesNo, "", ""},
      {{{"message", "Q"}, {"buttonLabels", {"Stop rental", "Keep"}}},
       "Tarvuno",
       Kind::Info,
       Set::OkCancelCustom,
       "Stop rental",
       "Keep"},
  };
  std::uint64_t id = 10;
  for (const Case& c : cases) {
    json::Json message = c.message;
    message["cmd"] = "askDialog";
    send(shell, id, "Dialog", message);
    // The reply comes only after the dialog function has returned, so by now the dialog is
    // recorded and `asked.back()` exists. Without the ASSERT a missing reply could lead to reading
    // an empty vector.
    ASSERT_TRUE(has_reply(shell, id, true)) << message.dump();
    id += 2;
    std::lock_guard lock(dialogs.mutex);
    const dialog::MessageDialog& asked = dialogs.asked.back();
    EXPECT_EQ(asked.title, c.title) << message.dump();
    EXPECT_EQ(asked.message, c.message["message"]) << message.dump();
    EXPECT_EQ(asked.kind, c.kind) << message.dump();
    EXPECT_EQ(asked.buttons.set, c.buttons) << message.dump();
    EXPECT_EQ(asked.buttons.ok_label, c.ok) << message.dump();
    EXPECT_EQ(asked.buttons.cancel_label, c.cancel) << message.dump();
    EXPECT_EQ(asked.parent, shell.window("main")) << "owned by the window that asked";
  }
  // A `no` is still an answer: false goes to the success callback `id`, not to the error one. The
  // earlier dialogs have all been answered, so none reads the flag while it changes.
  dialogs.answer = false;
  send(shell, id, "Dialog", {{"cmd", "askDialog"}, {"message", "No?"}});
  EXPECT_TRUE(has_reply(shell, id, false));
}

TEST(DialogModule, OtherDialogsAndBadFieldsAreRefusedWithoutAsking) {
  TestShell shell({"main"});
  AskedDialogs dialogs;
  shell.bridge().add_module(std::make_unique<DialogModule>("Tarvuno", dialogs.show()));
  struct Case {
    json::Json message;
    std::string refusal;
  };
  // The first four are refused before their fields are looked at: messageDialog with the number 1
  // as its message gives the refusal, not a type error. Only askDialog gets as far as checking its
  // fields, and its labels must be exactly two.
  const Case cases[] = {
      {{{"cmd", "openDialog"}, {"options", 5}}, not_allowed("dialog > open")},
      {{{"cmd", "saveDialog"}}, not_allowed("dialog > save")},
      {{{"cmd", "messageDialog"}, {"message", 1}}, not_allowed("dialog > message")},
      {{{"cmd", "confirmDialog"}, {"message", "Sure?"}}, not_allowed("dialog > confirm")},
      {{{"cmd", "askDialog"}}, "missing field `message`"},
      {{{"cmd", "askDialog"}, {"message", 3}}, "invalid type: integer `3`, expected a string"},
      {{{"cmd", "askDialog"}, {"message", "Q"}, {"buttonLabels", {"One"}}},
       "invalid length 1, expected a tuple of size 2"},
      {{{"cmd", "askDialog"}, {"message", "Q"}, {"buttonLabels", {"A", "B", "C"}}},
       "invalid length 3, expected fewer elements in array"},
      {{{"cmd", "askDialog"}, {"message", "Q"}, {"buttonLabels", "Ok"}},
       "invalid type: string \"Ok\", expected a tuple of size 2"},
      {{{"cmd", "askDialog"}, {"message", "Q"}, {"type", false}},
       "invalid type: boolean `false`, expected a string"},
  };
  std::uint64_t id = 10;
  for (const Case& c : cases) {
    send(shell, id, "Dialog", c.message);
    EXPECT_TRUE(has_reply(shell, id + 1, c.refusal)) << c.message.dump();
    id += 2;
  }
  std::lock_guard lock(dialogs.mutex);
  // A refusal alone is not enough: no dialog may have been asked for on the way to it.
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST(DialogModule, OpenDialogsNeverHoldUpOtherReplies) {
  TestShell shell({"main"});
  std::mutex mutex;
  std::condition_variable changed;
  int open = 0;
  bool answered = false;
  shell.bridge().add_module(std::make_unique<DialogModule>(
      "Tarvuno", [&](host::WindowHost&, const dialog::MessageDialog&) {
        // Each dialog counts itself as open, then blocks until the test answers, as a real dialog
        // waits for its user. Waiting on the condition releases the mutex, so the others can get
        // in and count themselves too.
        std::unique_lock lock(mutex);
        ++open;
        changed.notify_all();
        changed.wait(lock, [&] { return answered; });
        return true;
      }));
  shell.bridge().add_module(std::make_unique<AppModule>(AppInfo{"Tarvuno", "1.0.1"}));
  // More open dialogs than the runtime has workers.
  const int dialogs = static_cast<int>(runtime::Runtime::default_workers()) + 4;
  for (int i = 0; i < dialogs; ++i) {
    // Ids go up by two from 100, well clear of the 10 used for the App message below.
    send(shell, 100 + 2 * i, "Dialog", {{"cmd", "askDialog"}, {"message", "Wait"}});
  }
  {
    std::unique_lock lock(mutex);
    // All the dialogs must be open at the same time. If each held a runtime worker, the count
    // would stop at the number of workers, four short, and this would time out.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return open == dialogs; }));
  }
  // Sent while every dialog is still blocked, so this reply shows that other modules keep being
  // served.
  send(shell, 10, "App", {{"cmd", "getAppName"}});
  EXPECT_TRUE(has_reply(shell, 10, "Tarvuno"));
  {
    std::lock_guard lock(mutex);
    // Set under the mutex, so a dialog cannot check the flag, miss the change and then sleep
    // through the notification.
    answered = true;
  }
  changed.notify_all();
  // Waiting for every reply also keeps the mutex, the condition and the flags alive until the
  // dialogs, which hold them by reference, are done with them.
  for (int i = 0; i < dialogs; ++i) EXPECT_TRUE(has_reply(shell, 100 + 2 * i, true));
}

}  // namespace
}  // namespace tarvuno::bridge
