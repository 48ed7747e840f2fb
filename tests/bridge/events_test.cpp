// Events between host and pages: the Event module, registries, window events and emission.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "bridge/events.hpp"
#include "bridge/scripts.hpp"
#include "test_shell.hpp"

namespace tarvuno::bridge {
namespace {

using ::testing::HasSubstr;
using testing::RecordingWindow;
using testing::TestShell;

// Rebuilds the delivery script to the last character, the closing newline included, because the
// tests compare whole texts. `label` is the window a window event came from, and null for what a
// page or the host emits: delivery("note", nullptr, "hi") passes {event: "note", windowLabel:
// null, payload: "hi"}.
std::string delivery(const std::string& event, const json::Json& label, const json::Json& payload) {
  return "(function () { const fn = window[\"" + std::string(TestShell::kEmitFunction) +
         "\"]; fn && fn({event: " + json::Json(event).dump() + ", windowLabel: " + label.dump() +
         ", payload: " + payload.dump() + "}) })()\n";
}

bool has_script(const RecordingWindow& window, const std::string& expected) {
  return window.wait_for([&](const std::string& s) { return s == expected; });
}

// Absence cannot be waited for, so this lets the UI thread finish what is queued and then looks
// once. It proves something just for work queued before the call, so whatever might send the
// script has to be set going first.
bool never_had(TestShell& shell, const RecordingWindow& window, const std::string& unwanted) {
  shell.on_ui([] {});
  const auto scripts = window.scripts();
  return std::find(scripts.begin(), scripts.end(), unwanted) == scripts.end();
}

// Registers a page listener through the Event module and answers its event id.
std::uint32_t listen(TestShell& shell, const std::string& window, const std::string& event,
                     const json::Json& label) {
  // Static, so the ids go on rising from one call to the next and a wait cannot be met by an
  // earlier reply in the same window. unlisten counts from 5000 to keep clear of this range.
  static std::uint64_t callback = 1000;
  callback += 2;
  shell.post_message(
      window,
      TestShell::message(
          callback, callback + 1,
          {{"__hostModule", "Event"},
           {"message",
            {{"cmd", "listen"}, {"event", event}, {"windowLabel", label}, {"handler", 77}}}}));
  std::uint32_t id = 0;
  // Cuts the reply script at the spot where its value goes: a marker character is put in as the
  // value, and the text before it is what a reply to this callback begins with, whatever event id
  // follows.
  const std::string marked = reply_script(callback, "\x01");
  const std::string prefix = marked.substr(0, marked.find('\x01'));
  EXPECT_TRUE(shell.native(window).wait_for([&](const std::string& s) {
    if (!s.starts_with(prefix)) return false;
    // stoul reads the digits and stops at the first character that is none, so the rest of the
    // script after the id does no harm.
    id = static_cast<std::uint32_t>(std::stoul(s.substr(prefix.size())));
    return true;
  }));
  return id;
}

void unlisten(TestShell& shell, const std::string& window, const std::string& event,
              std::uint32_t id) {
  static std::uint64_t callback = 5000;
  callback += 2;
  shell.post_message(
      window,
      TestShell::message(callback, callback + 1,
                         {{"__hostModule", "Event"},
                          {"message", {{"cmd", "unlisten"}, {"event", event}, {"eventId", id}}}}));
  // The answer is null even when no listener has that id, so it shows that the message was
  // handled, not that something was removed. Tests ask has_page_listener for that.
  EXPECT_TRUE(shell.native(window).wait_for(
      [](const std::string& s) { return s == reply_script(callback, "null"); }));
}

TEST(EventName, AcceptsUnicodeAlphanumericsAndFourMarks) {
  // The empty name passes, as it holds no forbidden character. Letters of other scripts count, and
  // so do numbers beyond 0 to 9, such as an Arabic-Indic digit and a Roman numeral character.
  for (const char* name : {"", "host://resize", "a-b/c:d_e", "ünï", "日本", "٣", "Ⅻ"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  for (const char* name : {"a b", "a.b", "a'b", "a\"b", "\xff", "emoji😀"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
}

TEST(EventModule, ListenRegistersThenUnlistenRemovesThePair) {
  TestShell shell({"main", "splashscreen"});
  Events& events = shell.bridge().events();
  const std::uint32_t id = listen(shell, "main", "host://resize", "splashscreen");
  EXPECT_TRUE(events.has_page_listener("main", "splashscreen", "host://resize"));
  // The listener was registered for events of `splashscreen`, and asking with no label does not
  // find it: a labelled and an unlabelled registration are different entries.
  EXPECT_FALSE(events.has_page_listener("main", std::nullopt, "host://resize"));

  const auto scripts = shell.native("main").scripts();
  const auto listen_script = std::find_if(scripts.begin(), scripts.end(), [](const auto& s) {
    return s.find("listeners[event].push") != std::string::npos;
  });
  ASSERT_NE(listen_script, scripts.end());
  EXPECT_THAT(*listen_script, HasSubstr("id: " + std::to_string(id)));
  EXPECT_THAT(*listen_script, HasSubstr("windowLabel: \"splashscreen\""));
  EXPECT_THAT(*listen_script, HasSubstr("handler: window[\"_77\"]"));

  // A wrong id leaves the listener in place even though window and event name fit.
  unlisten(shell, "main", "host://resize", id + 1);
  EXPECT_TRUE(events.has_page_listener("main", "splashscreen", "host://resize"));
  unlisten(shell, "main", "host://resize", id);
  EXPECT_FALSE(events.has_page_listener("main", "splashscreen", "host://resize"));
}

TEST(EventModule, EmitTriggersHostListenersAndReachesWindows) {
  TestShell shell({"main", "splashscreen"});
  Events& events = shell.bridge().events();
  std::mutex mutex;
  std::vector<std::string> heard;
  // This listener takes the event from whatever source; the next one is bound to `splashscreen`.
  // The emits come from `main` and name no window for this event, so the second stays silent and
  // `heard` holds two entries, both from the first.
  events.listen_on_host("host://update", std::nullopt, [&](const HostEvent& event) {
    std::lock_guard lock(mutex);
    heard.push_back("any " + event.data.value_or("<none>"));
  });
  events.listen_on_host("host://update", "splashscreen", [&](const HostEvent& event) {
    std::lock_guard lock(mutex);
    heard.push_back("splash " + event.data.value_or("<none>"));
  });

  // Takes the message by value, so adding `cmd` leaves the caller's object alone. It waits for the
  // null reply before going on, which keeps the four emits in order.
  auto emit = [&](std::uint64_t callback, json::Json message) {
    message["cmd"] = "emit";
    shell.post_message("main",
                       TestShell::message(callback, callback + 1,
                                          {{"__hostModule", "Event"}, {"message", message}}));
    EXPECT_TRUE(has_script(shell.native("main"), reply_script(callback, "null")));
  };
  emit(10, {{"event", "host://update"}, {"payload", {{"a", 1}}}});
  emit(20, {{"event", "host://update"}});
  // A label that fits no window is no error: the page still gets its null, and no window gets the
  // event.
  emit(30, {{"event", "single-instance"}, {"windowLabel", "nowhere"}, {"payload", 1}});
  emit(40, {{"event", "note"}, {"windowLabel", "splashscreen"}, {"payload", "hi"}});

  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(heard, (std::vector<std::string>{"any {\"a\":1}", "any <none>"}));
  }
  const std::string to_all = delivery("host://update", nullptr, {{"a", 1}});
  EXPECT_TRUE(has_script(shell.native("main"), to_all));
  EXPECT_TRUE(has_script(shell.native("splashscreen"), to_all));
  EXPECT_TRUE(
      has_script(shell.native("splashscreen"), delivery("host://update", nullptr, nullptr)));
  EXPECT_TRUE(has_script(shell.native("splashscreen"), delivery("note", nullptr, "hi")));
  EXPECT_TRUE(never_had(shell, shell.native("main"), delivery("note", nullptr, "hi")));
  for (const char* label : {"main", "splashscreen"}) {
    EXPECT_TRUE(never_had(shell, shell.native(label), delivery("single-instance", nullptr, 1)));
  }
}

// A page that listens and then emits in one turn hears its own event.
TEST(EventModule, OnePageListensAndEmitsInTheOrderSent) {
  TestShell shell({"main"});
  constexpr int kPairs = 1000;
  // Sends the 2000 messages from within one UI task, calling on_message directly, so nothing else
  // on that thread comes between a listen and its emit. With a thousand pairs even a rare slip in
  // the order should show.
  shell.on_ui([&] {
    std::uint64_t callback = 100'000;
    for (int pair = 0; pair < kPairs; ++pair) {
      const std::string event = "e" + std::to_string(pair);
      for (const json::Json& message :
           {json::Json{{"cmd", "listen"}, {"event", event}, {"handler", 77}},
            json::Json{{"cmd", "emit"}, {"event", event}}}) {
        shell.native("main").callbacks().on_message(TestShell::message(
            callback, callback + 1, {{"__hostModule", "Event"}, {"message", message}}));
        callback += 2;
      }
    }
  });
  // Each pair: the listen script, the id, the delivery and the emit's null.
  ASSERT_TRUE(shell.native("main").wait_for_count(4 * kPairs));
  // Where each script was evaluated, and where the listen script of each event.
  std::map<std::string, std::size_t> at, listened_at;
  const auto scripts = shell.native("main").scripts();
  const std::string_view listen_mark = "const event = \"";
  for (std::size_t index = 0; index < scripts.size(); ++index) {
    const std::string& script = scripts[index];
    // emplace keeps the first index when a script occurs again, so the earliest evaluation is the
    // one compared.
    at.emplace(script, index);
    if (const auto mark = script.find(listen_mark); mark != script.npos) {
      // The event name runs from behind the mark to the next quote: `const event = "e12"` gives
      // e12. Quotes are not allowed in event names, so the first one ends it.
      const auto name = mark + listen_mark.size();
      listened_at.emplace(script.substr(name, script.find('"', name) - name), index);
    }
  }
  int heard_before_listening = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    const std::string event = "e" + std::to_string(pair);
    // Adds 1 when the delivery was evaluated ahead of the listen script. `at` throws for a script
    // that was not found, so a lost delivery fails the test instead of counting as good order.
    heard_before_listening += at.at(delivery(event, nullptr, nullptr)) < listened_at.at(event);
  }
  EXPECT_EQ(heard_before_listening, 0);
}

// Unlike an emit, which also reaches windows with no listener, a window event goes to pages that
// registered for it. `main` listens to `splashscreen` alone and `other` to whichever window, while
// `splashscreen` did not register and hears nothing even of its own resize.
TEST(WindowEvents, ReachOnlyPagesListeningForAnyWindowOrTheSourceWindow) {
  TestShell shell({"main", "splashscreen", "other"});
  listen(shell, "main", "host://resize", "splashscreen");
  listen(shell, "other", "host://resize", nullptr);

  shell.report("splashscreen", host::Resized{{600, 400}});
  shell.report("main", host::Resized{{800, 500}});
  const std::string splash_resize =
      delivery("host://resize", "splashscreen", {{"width", 600}, {"height", 400}});
  const std::string main_resize =
      delivery("host://resize", "main", {{"width", 800}, {"height", 500}});
  EXPECT_TRUE(has_script(shell.native("main"), splash_resize));
  EXPECT_TRUE(never_had(shell, shell.native("main"), main_resize));
  EXPECT_TRUE(has_script(shell.native("other"), splash_resize));
  EXPECT_TRUE(has_script(shell.native("other"), main_resize));
  EXPECT_TRUE(never_had(shell, shell.native("splashscreen"), splash_resize));
}

TEST(WindowEvents, MapToTheReservedNamesAndPayloads) {
  TestShell shell({"main"});
  const std::vector<std::pair<host::WindowEvent, std::string>> cases = {
      {host::Moved{{-5, 7}}, delivery("host://move", "main", {{"x", -5}, {"y", 7}})},
      {host::Focused{true}, delivery("host://focus", "main", nullptr)},
      {host::Focused{false}, delivery("host://blur", "main", nullptr)},
      {host::ScaleFactorChanged{1.5, {1200, 900}},
       delivery("host://scale-change", "main",
                {{"scaleFactor", 1.5}, {"size", {{"width", 1200}, {"height", 900}}}})},
      {host::ThemeChanged{host::Theme::Dark}, delivery("host://theme-changed", "main", "dark")},
      {host::ThemeChanged{host::Theme::Light}, delivery("host://theme-changed", "main", "light")},
      {host::FileDropHovered{{"/a b", "/c"}},
       delivery("host://file-drop-hover", "main", {"/a b", "/c"})},
      {host::FileDropCancelled{}, delivery("host://file-drop-cancelled", "main", nullptr)},
  };
  for (const char* name :
       {"host://move", "host://focus", "host://blur", "host://scale-change", "host://theme-changed",
        "host://file-drop-hover", "host://file-drop-cancelled", "host://file-drop"}) {
    listen(shell, "main", name, nullptr);
  }
  for (const auto& [event, script] : cases) {
    shell.report("main", event);
    EXPECT_TRUE(has_script(shell.native("main"), script)) << script;
  }
}

TEST(WindowEvents, DroppedFilesAndDirectoriesJoinTheFileAccessScope) {
  const auto root = std::filesystem::temp_directory_path() /
                    ("bridge-drop-test-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(root / "folder" / "inner");
  std::ofstream(root / "file.txt") << "x";
  TestShell shell({"main"});
  listen(shell, "main", "host://file-drop", nullptr);
  const std::vector<std::string> paths = {(root / "file.txt").string(), (root / "folder").string()};
  shell.report("main", host::FileDropped{paths});
  // Waiting for the delivery comes before reading the scope, as the drop is handled by the bridge
  // and not by this thread.
  EXPECT_TRUE(has_script(shell.native("main"), delivery("host://file-drop", "main", paths)));

  const FileAccessScope& scope = shell.bridge().file_access_scope();
  EXPECT_TRUE(scope.allows(root / "file.txt"));
  // A dropped folder opens the files directly in it but nothing deeper. `notes.txt` was not
  // created, so the scope goes by the path and not by what is on disk. A dropped file opens itself
  // and not its neighbours.
  EXPECT_TRUE(scope.allows(root / "folder" / "notes.txt"));
  EXPECT_FALSE(scope.allows(root / "folder" / "inner" / "deep.txt"));
  EXPECT_FALSE(scope.allows(root / "elsewhere.txt"));
  std::filesystem::remove_all(root);
}

// A held close leaves it to the page to decide. Two near misses are set up first: `main` listening
// without a label, and another window listening for `main`. Neither holds the close, though the
// unlabelled one is still told of it.
TEST(WindowEvents, OnlyALabelledListenerOfTheWindowItselfHoldsItsClose) {
  TestShell shell({"main", "splashscreen"});
  listen(shell, "main", "host://close-requested", nullptr);
  listen(shell, "splashscreen", "host://close-requested", "main");
  EXPECT_FALSE(shell.report("main", host::CloseRequested{}));
  EXPECT_TRUE(
      has_script(shell.native("main"), delivery("host://close-requested", "main", nullptr)));

  const std::uint32_t own = listen(shell, "main", "host://close-requested", "main");
  // close() succeeds here as a request even though the window stays; whether it went is seen by
  // looking the window up after the UI thread has worked off its queue.
  ASSERT_TRUE(shell.window("main")->close());
  shell.on_ui([] {});
  EXPECT_TRUE(shell.window("main"));

  unlisten(shell, "main", "host://close-requested", own);
  ASSERT_TRUE(shell.window("main")->close());
  shell.on_ui([] {});
  EXPECT_FALSE(shell.window("main"));
}

// The listener has just the shape that holds a close, but the page that registered it has been
// replaced. If it still counted, the window would wait for an answer from a document that no
// longer exists.
TEST(WindowEvents, ACloseListenerOfADocumentThatIsGoneHoldsNoClose) {
  TestShell shell({"main", "help"});
  listen(shell, "help", "host://close-requested", "help");
  shell.on_ui([&] { shell.native("help").set_url("http://localhost:9990/next"); });
  ASSERT_TRUE(shell.window("help")->close());
  shell.on_ui([] {});
  EXPECT_FALSE(shell.window("help"));
}

TEST(WindowEvents, ADestroyedWindowLeavesEveryWindowListAndItsRegistry) {
  TestShell shell({"main", "splashscreen"});
  listen(shell, "main", "host://destroyed", nullptr);
  listen(shell, "splashscreen", "host://resize", nullptr);
  RecordingWindow& main = shell.native("main");
  // Fetched while the window is open and kept apart from it, so its scripts can still be counted
  // after the window is gone.
  const auto splash = shell.platform().log("splashscreen");
  const std::size_t splash_before = splash->scripts().size();
  ASSERT_TRUE(shell.window("splashscreen")->close());
  EXPECT_TRUE(has_script(main, delivery("host://destroyed", "splashscreen", nullptr)));
  EXPECT_TRUE(main.wait_for([](const std::string& s) {
    return s.find("__windows.filter") != std::string::npos &&
           s.find("!== \"splashscreen\"") != std::string::npos;
  }));
  shell.on_ui([] {});
  EXPECT_EQ(splash->scripts().size(), splash_before);
  // A document the main window starts from now on knows only the windows still open.
  shell.on_ui([&] {
    EXPECT_THAT(main.document_scripts().at(1), HasSubstr("__windows: [\"main\"].map"));
    EXPECT_THAT(main.document_scripts().at(2),
                HasSubstr("\"" + std::string(TestShell::kKey) + "\""));
  });
  EXPECT_FALSE(
      shell.bridge().events().has_page_listener("splashscreen", std::nullopt, "host://resize"));
}

TEST(Emission, HostEmitsReachAllOneOrTheOtherWindows) {
  TestShell shell({"main", "splashscreen"});
  Events& events = shell.bridge().events();
  ASSERT_TRUE(events.emit_to_all("single-instance", {{"args", {"a"}}, {"cwd", "/"}}));
  ASSERT_TRUE(events.emit_to_window("splashscreen", "host://update-status", {{"status", "DONE"}}));
  // Emitting to a window that does not exist succeeds and does nothing.
  ASSERT_TRUE(events.emit_to_window("gone", "host://update-status", nullptr));
  const std::string to_all = delivery("single-instance", nullptr, {{"args", {"a"}}, {"cwd", "/"}});
  const std::string to_splash = delivery("host://update-status", nullptr, {{"status", "DONE"}});
  EXPECT_TRUE(has_script(shell.native("main"), to_all));
  EXPECT_TRUE(has_script(shell.native("splashscreen"), to_all));
  EXPECT_TRUE(has_script(shell.native("splashscreen"), to_splash));
  EXPECT_TRUE(never_had(shell, shell.native("main"), to_splash));

  // Announces a window that has been there since the start, on the UI thread, to which the bridge
  // belongs. The other window gets the event and the announced one does not, yet both are sent the
  // full list of windows.
  shell.on_ui([&] { shell.bridge().window_created(*shell.window("splashscreen")); });
  const std::string created =
      delivery("host://window-created", nullptr, {{"label", "splashscreen"}});
  EXPECT_TRUE(has_script(shell.native("main"), created));
  EXPECT_TRUE(never_had(shell, shell.native("splashscreen"), created));
  for (const char* label : {"main", "splashscreen"}) {
    EXPECT_TRUE(shell.native(label).wait_for([](const std::string& s) {
      return s.find("[\"main\",\"splashscreen\"].map") != std::string::npos;
    })) << label;
  }
}

TEST(Emission, AnInvalidHostEventNameIsADefect) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestShell shell({"main"});
  // A bad name from a page is answered with a refusal; the same name from host code ends the
  // process, so no failed Result comes back to handle.
  EXPECT_DEATH((void)shell.bridge().events().emit_to_all("bad name", nullptr),
               "Event name must include only");
}

TEST(HostListeners, FilterBySourceAndMayUnlistenThemselves) {
  HostListeners listeners;
  std::vector<std::string> heard;
  std::uint32_t once = 0;
  // `once` is captured by reference because the id is known when listen returns, after the lambda
  // was made. The listener then removes itself while trigger is still running, which the registry
  // has to withstand.
  once = listeners.listen("e", std::nullopt, [&](const HostEvent& event) {
    heard.push_back("once " + std::to_string(event.id == once));
    listeners.unlisten(once);
  });
  listeners.listen("e", "main", [&](const HostEvent&) { heard.push_back("main"); });
  listeners.listen("f", std::nullopt, [&](const HostEvent&) { heard.push_back("f"); });
  // From `splashscreen` the unfiltered listener alone fires, and is gone. From `main` the filtered
  // one fires. With no source at all the filtered one stays silent, so three triggers leave two
  // entries.
  listeners.trigger("e", "splashscreen", "1");
  listeners.trigger("e", "main", std::nullopt);
  listeners.trigger("e", std::nullopt, std::nullopt);
  EXPECT_EQ(heard, (std::vector<std::string>{"once 1", "main"}));
}

TEST(PageScripts, EveryWindowGetsItsScriptsInOrder) {
  TestShell shell({"main", "splashscreen"});
  const auto created = shell.platform().created();
  ASSERT_EQ(created.size(), 2u);
  for (const auto& spec : created) {
    ASSERT_EQ(spec.scripts.size(), 3u);
    EXPECT_THAT(spec.scripts[0], HasSubstr("'__HOST_POST_MESSAGE__'"));
    // The configured windows come together: each page knows both.
    EXPECT_THAT(spec.scripts[1], HasSubstr("[\"main\",\"splashscreen\"].map"));
    EXPECT_THAT(spec.scripts[1], HasSubstr("{ label: \"" + spec.config.label + "\" }"));
    EXPECT_THAT(spec.scripts[2], HasSubstr("\"" + std::string(TestShell::kKey) + "\""));
    // The last script is filled in from a template, and no `__SLOT_` mark may be left over in it.
    EXPECT_EQ(spec.scripts[2].find("__SLOT_"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvuno::bridge
