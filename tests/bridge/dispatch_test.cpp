// One posted text through the real host seam: key check, standing, routing and replies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "bridge/message.hpp"
#include "bridge/scripts.hpp"
#include "core/log.hpp"
#include "core/log_file.hpp"
#include "test_shell.hpp"

namespace tarvuno::bridge {
namespace {

using testing::RecordingWindow;
using testing::TestShell;

// Matches the whole script text, so id and JSON spelling must both agree: has_reply(main, 2, "x")
// waits for reply_script(2, "\"x\""), quotes included. The tests look for a success under the
// callback id and for a refusal under the error id.
bool has_reply(const RecordingWindow& window, std::uint64_t id, const json::Json& value) {
  return window.wait_for(
      [expected = reply_script(id, value.dump())](const std::string& s) { return s == expected; });
}

// Handles no commands and notes the page loads it is told of as label, space, URL. `loads` has no
// lock, so a test lets the UI thread work off its queue before reading it.
class NamedPlugin final : public host::Plugin {
 public:
  explicit NamedPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  Result<void> setup(host::WindowHost&) override { return {}; }
  void on_page_load(host::Window& window, const std::string& url) override {
    loads.push_back(window.label() + " " + url);
  }
  std::vector<std::string> loads;

 private:
  std::string name_;
};

// Three texts fail on the key alone: absent, wrong and empty. They carry the ids 1 and 2, so a
// reply would have been possible; the refusals go to stderr, one line each, and the page hears
// nothing.
TEST(Dispatch, TheKeyIsCheckedBeforeAnythingAndNeverPrinted) {
  TestShell shell({"main"});
  json::Json missing = {{"cmd", "anything"}, {"callback", 1}, {"error", 2}};
  json::Json wrong = missing;
  wrong["__HOST_INVOKE_KEY__"] = "0123456789abcdefghiJ";
  json::Json empty = missing;
  empty["__HOST_INVOKE_KEY__"] = "";

  ::testing::internal::CaptureStderr();
  shell.post_message("main", missing.dump());
  shell.post_message("main", wrong.dump());
  shell.post_message("main", empty.dump());
  const std::string errors = ::testing::internal::GetCapturedStderr();

  EXPECT_THAT(errors, ::testing::HasSubstr("received ipc message without a __HOST_INVOKE_KEY__\n"));
  EXPECT_THAT(errors, ::testing::HasSubstr("\"0123456789abcdefghiJ\"\n"));
  EXPECT_EQ(errors.find(TestShell::kKey), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3);
  // An empty task on the UI thread runs behind what was queued before it, so a reply on its way
  // would be recorded by the time the scripts are read.
  shell.on_ui([] {});
  EXPECT_TRUE(shell.native("main").scripts().empty());
}

// The log is stricter than stderr: there a wrong key is echoed, here just its length of 20 bytes
// is kept. The three messages fail at different stages, on the key, on routing and on decoding,
// and each leaves its own line.
TEST(Dispatch, TheLogKeepsWhyMessagesWereRefusedButNoKeyAndNoPayload) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tarvuno-dispatch-log-" + std::to_string(log::process_id()));
  std::filesystem::remove_all(folder);
  log::open(log::Settings{.folder = folder});
  TestShell shell({"main"});
  json::Json wrong = {{"cmd", "anything"}, {"callback", 1}, {"error", 2}};
  wrong["__HOST_INVOKE_KEY__"] = "0123456789abcdefghiJ";
  ::testing::internal::CaptureStderr();
  shell.post_message("main", wrong.dump());
  shell.post_message("main", TestShell::message(3, 4, {{"cmd", "greet"}, {"card", "4111-1111"}}));
  // No key here either, yet the line expected in the log is the decoding error: `callback` is read
  // as an unsigned number before the key is looked at.
  shell.post_message("main", R"({"cmd":"x","callback":-1,"error":0,"card":"4111-1111"})");
  shell.on_ui([] {});
  (void)::testing::internal::GetCapturedStderr();
  // The file is read right after this, so lines still on their way to it must be written out
  // first.
  log::flush(std::chrono::seconds(5));

  std::ifstream in(folder / "tarvuno.log");
  const std::string logged{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_THAT(logged, ::testing::HasSubstr("received ipc message with an unknown "
                                           "__HOST_INVOKE_KEY__ value (20 bytes, not logged)\n"));
  EXPECT_THAT(logged, ::testing::HasSubstr("bridge: refused a message of window `main`: not "
                                           "implemented\n"));
  EXPECT_THAT(logged, ::testing::HasSubstr("bridge: refused a message of window `main`: JSON "
                                           "error: invalid value: integer `-1`, expected u64\n"));
  for (const std::string& secret : {std::string("0123456789abcdefghiJ"),
                                    std::string(TestShell::kKey), std::string("4111-1111")}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in\n" << logged;
  }
  // The shell's log stays open: on Windows its folder cannot go before the process does.
  std::error_code open_still;
  // The error_code overload reports a failed removal instead of throwing, so a folder still in use
  // does not fail the test.
  std::filesystem::remove_all(folder, open_still);
}

TEST(Dispatch, UndecodableTextsAreReportedInThePageConsole) {
  TestShell shell({"main"});
  shell.post_message("main", R"({"cmd":"x","callback":-1,"error":0})");
  EXPECT_TRUE(shell.native("main").wait_for([](const std::string& s) {
    return s == R"(console.error("JSON error: invalid value: integer `-1`, expected u64"))";
  }));
  // The byte 0xff is not valid UTF-8, and the text also breaks off inside a string. The error
  // quotes the bad input, so the report is expected to carry U+FFFD, the bytes EF BF BD, in place
  // of that byte.
  shell.post_message("main", "{\"cmd\":\"\xff");
  EXPECT_TRUE(shell.native("main").wait_for([](const std::string& s) {
    return s.starts_with("console.error(\"JSON error: parse error") &&
           s.find("\xef\xbf\xbd") != s.npos;
  }));
}

// None of the six cases can succeed, so the wording of the refusal tells which route a message
// took: plain command, plugin or module.
TEST(Dispatch, CommandsAreRoutedByKind) {
  auto single_instance = std::make_shared<NamedPlugin>("single-instance");
  TestShell shell({"main"}, TestShell::default_settings(), {single_instance});
  RecordingWindow& main = shell.native("main");

  struct Case {
    json::Json fields;
    json::Json rejection;
  };
  // Removing `plugin:` goes on with what the removal leaves. `plugin:pluplugin:gin:foo|x` first
  // becomes `pluplugin:gin:foo|x`; taking out the inner `plugin:` joins `plu` and `gin:` into a
  // new prefix, and once that is gone `foo|x` names the plugin foo.
  const Case cases[] = {
      {{{"cmd", "greet"}}, "not implemented"},
      {{{"cmd", "plugin:foo|bar"}}, "plugin foo not found"},
      {{{"cmd", "plugin:plugin:foo"}}, "plugin foo not found"},
      {{{"cmd", "plugin:pluplugin:gin:foo|x"}}, "plugin foo not found"},
      {{{"__hostModule", "Fs"}, {"message", {{"cmd", "readFile"}}}}, module_not_enabled("Fs")},
      {{{"__hostModule", "Event"}, {"message", {{"cmd", "listen"}, {"event", "bad name"}}}},
       "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
  };
  // Ids move on by two, one callback and one error id per message. Three cases share the refusal
  // `plugin foo not found`, and with reused ids an earlier reply would pass for a later one.
  std::uint64_t id = 100;
  for (const Case& c : cases) {
    shell.post_message("main", TestShell::message(id, id + 1, c.fields));
    EXPECT_TRUE(has_reply(main, id + 1, c.rejection)) << c.fields.dump();
    id += 2;
  }

  // A command for a plugin that is registered gets no reply here, with or without a `|`. Silence
  // cannot be waited for, so the scripts are counted before and again after the UI thread has
  // worked off its queue.
  const std::size_t before = main.scripts().size();
  shell.post_message("main", TestShell::message(7, 8, {{"cmd", "plugin:single-instance|x"}}));
  shell.post_message("main", TestShell::message(9, 10, {{"cmd", "plugin:single-instance"}}));
  shell.on_ui([] {});
  EXPECT_EQ(main.scripts().size(), before);
}

TEST(Dispatch, ThePluginPrefixComesOffInOnePassHoweverLongTheCommand) {
  TestShell shell({"main"});
  // Quadratic removal spends hours on this; one pass takes milliseconds.
  std::string cmd;
  for (int i = 0; i < 400000; ++i) cmd += "plugin:";
  cmd += "big|x";
  shell.post_message("main", TestShell::message(1, 2, {{"cmd", cmd}}));
  EXPECT_TRUE(has_reply(shell.native("main"), 2, "plugin big not found"));
}

// A module whose commands answer where they ran; `cmd` names the affinity to run with.
class WhereModule final : public Module {
 public:
  std::string_view name() const override { return "App"; }
  // Puts the same lambda beside a different affinity for each `cmd`. The lambda does not know
  // which one was asked for, so its answer is an observation and not an echo.
  Result<ModuleCommand> decode(const json::Json& message) const override {
    const std::pair<std::string_view, Affinity> affinities[] = {
        {"ui", Affinity::Ui},
        {"sequence", Affinity::WindowSequence},
        {"pool", Affinity::Pool},
        {"blocking", Affinity::Blocking}};
    for (const auto& [name, affinity] : affinities) {
      if (message.at("cmd") != name) continue;
      // The place is found by elimination: UI thread, then pool worker, and whatever is left is
      // called a blocking thread. WindowSequence and Blocking therefore give the same answer.
      return ModuleCommand{[](const ModuleContext& context, Resolver resolver) {
                             resolver.resolve(context.host.on_ui_thread() ? "UI thread"
                                              : runtime::Runtime::on_pool_worker()
                                                  ? "pool worker"
                                                  : "blocking thread");
                           },
                           affinity};
    }
    return fail("no such affinity");
  }
};

TEST(Dispatch, ACommandRunsWhereItsAffinitySays) {
  TestShell shell({"main"});
  shell.bridge().add_module(std::make_unique<WhereModule>());
  const std::pair<std::string, std::string> cases[] = {{"ui", "UI thread"},
                                                       {"sequence", "blocking thread"},
                                                       {"pool", "pool worker"},
                                                       {"blocking", "blocking thread"}};
  std::uint64_t id = 10;
  for (const auto& [affinity, place] : cases) {
    shell.post_message(
        "main", TestShell::message(id, id + 1,
                                   {{"__hostModule", "App"}, {"message", {{"cmd", affinity}}}}));
    EXPECT_TRUE(has_reply(shell.native("main"), id, place)) << affinity;
    id += 2;
  }
}

// The bridge belongs to the UI thread, where the host calls it: a call from anywhere else would
// race with the messages it handles there.
TEST(Dispatch, TheBridgeIsCalledOnTheUiThreadAlone) {
  // The shell already runs threads of its own. The `threadsafe` style starts the test program
  // afresh for the child that is to die, instead of going on from a bare fork in which those
  // threads would be absent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TestShell shell({"main"});
  EXPECT_DEATH(shell.bridge().handle_message(*shell.window("main"), "{}"),
               "UI-thread operation called from another thread");
}

// A module whose command answers only once the test lets it.
class HeldModule final : public Module {
 public:
  std::string_view name() const override { return "Dialog"; }
  // The command names no affinity and blocks until released. The test needs the UI thread in the
  // meantime to change the address, so the default affinity must not be the UI one, or the test
  // would hang.
  Result<ModuleCommand> decode(const json::Json&) const override {
    return ModuleCommand{[this](const ModuleContext&, Resolver resolver) {
      released.get_future().wait();
      resolver.resolve("late");
      answered.set_value();
    }};
  }
  // Mutable because decode is const and its lambda reaches the promises through `this`. A promise
  // hands out its future once, so one HeldModule serves one command.
  mutable std::promise<void> released;
  mutable std::promise<void> answered;
};

TEST(Dispatch, AnAnswerReachesOnlyTheDocumentThatAsked) {
  TestShell shell({"main"});
  auto module = std::make_unique<HeldModule>();
  // Taken before the move: the bridge gets the ownership, while the object stays where it is and
  // its promises remain within reach.
  HeldModule& held = *module;
  shell.bridge().add_module(std::move(module));
  shell.post_message("main",
                     TestShell::message(1, 2, {{"__hostModule", "Dialog"}, {"message", {}}}));
  // The page goes on to another document before the answer is ready.
  shell.on_ui([&] { shell.native("main").set_url("http://localhost:9990/next"); });
  // The order matters: release the command, wait until it has resolved, then post a second message
  // whose reply marks the point by which `late` would have arrived. Without that marker the check
  // could run too early and pass for nothing.
  held.released.set_value();
  held.answered.get_future().wait();
  shell.post_message("main", TestShell::message(3, 4, {{"cmd", "greet"}}));
  ASSERT_TRUE(has_reply(shell.native("main"), 4, "not implemented"));
  for (const std::string& script : shell.native("main").scripts()) {
    EXPECT_EQ(script.find("late"), std::string::npos) << script;
  }
}

TEST(Dispatch, RemotePagesAreRefusedButStillReportTheirLoad) {
  std::vector<std::string> app_loads;
  BridgeSettings settings = TestShell::default_settings();
  settings.on_page_load = [&](host::Window& window, const std::string& url) {
    app_loads.push_back(window.label() + " " + url);
  };
  auto plugin = std::make_shared<NamedPlugin>("single-instance");
  TestShell shell({"main"}, std::move(settings), {plugin});
  RecordingWindow& main = shell.native("main");
  shell.on_ui([&] { main.set_url("http://localhost:9991/"); });

  shell.post_message("main", TestShell::message(1, 2, {{"cmd", "greet"}}));
  EXPECT_TRUE(has_reply(main, 2,
                        "Scope not defined for window `main` and URL `http://localhost:9991/`. "
                        "See " +
                            std::string(kRemoteAccessDocs[0]) + " and " +
                            std::string(kRemoteAccessDocs[1])));

  shell.post_message(
      "main",
      TestShell::message(3, 4, {{"cmd", "__initialized"}, {"url", "http://localhost:9991/"}}));
  // A `url` that is not a string reports no load, so two messages leave one entry. Neither is
  // answered: the one script counted at the end is the refusal of `greet`.
  shell.post_message("main", TestShell::message(5, 6, {{"cmd", "__initialized"}, {"url", 3}}));
  shell.on_ui([] {});
  EXPECT_EQ(app_loads, std::vector<std::string>{"main http://localhost:9991/"});
  EXPECT_EQ(plugin->loads, app_loads);
  EXPECT_EQ(main.scripts().size(), 1u);
}

TEST(Dispatch, ALocalPageStandsOnlyWhileItsServerIsTheApplicationsAskedOnceForEachDocument) {
  BridgeSettings settings = TestShell::default_settings();
  int asked = 0;
  bool backend_serves = false;
  // Counts how often the bridge asks and lets the test flip the answer. The reason given here
  // stays out of the reply, which is expected to name the page's address but not the other program
  // or its pid.
  settings.check_local_origin = [&]() -> Result<void> {
    ++asked;
    if (backend_serves) return {};
    return fail("port 9990 is held by another program: python3 (pid 4242)");
  };
  TestShell shell({"main"}, std::move(settings));
  RecordingWindow& main = shell.native("main");
  shell.on_ui([&] { main.set_url("http://localhost:9990/"); });
  const json::Json emit = {{"__hostModule", "Event"},
                           {"message", {{"cmd", "emit"}, {"event", "x"}}}};
  const std::string refusal =
      "The page at `http://localhost:9990/` is not served by the "
      "application's backend";

  // A page of another program: every command refused, and its load still reported.
  shell.post_message("main", TestShell::message(1, 2, emit));
  EXPECT_TRUE(has_reply(main, 2, refusal));
  // No plugin of this name is registered, so a reply of `plugin single-instance not found` would
  // mean that routing came before the page's standing was judged.
  shell.post_message("main", TestShell::message(3, 4, {{"cmd", "plugin:single-instance|x"}}));
  EXPECT_TRUE(has_reply(main, 4, refusal));
  // The verdict holds for the document, even once the backend serves.
  backend_serves = true;
  shell.post_message("main", TestShell::message(5, 6, emit));
  EXPECT_TRUE(has_reply(main, 6, refusal));
  EXPECT_EQ(asked, 1);

  // The next document is asked about anew; a page of another origin is never asked.
  shell.on_ui([&] { main.set_url("http://localhost:9990/billing"); });
  shell.post_message("main", TestShell::message(7, 8, emit));
  // An accepted emit answers null under the callback id 7, not the error id 8. The new path alone
  // was enough to make this another document with a fresh verdict.
  EXPECT_TRUE(has_reply(main, 7, nullptr));
  shell.on_ui([&] { main.set_url("https://example.org/"); });
  shell.post_message("main", TestShell::message(9, 10, {{"cmd", "greet"}}));
  EXPECT_TRUE(
      main.wait_for([](const std::string& s) { return s.find("Scope not defined") != s.npos; }));
  EXPECT_EQ(asked, 2);
}

TEST(Dispatch, EachNewDocumentIsJudgedByItsOwnAddress) {
  TestShell shell({"main"});
  RecordingWindow& main = shell.native("main");
  const std::string refused =
      "Scope not defined for window `main` and URL `http://localhost:9991/`. "
      "See " +
      std::string(kRemoteAccessDocs[0]) + " and " + std::string(kRemoteAccessDocs[1]);
  // Accepted, refused, accepted again: a verdict carried over from the previous document would
  // show in either direction.
  const std::pair<std::string, json::Json> documents[] = {
      {"http://localhost:9990/", "not implemented"},
      {"http://localhost:9991/", refused},
      {"http://localhost:9990/back", "not implemented"},
  };
  std::uint64_t id = 1;
  for (const auto& [url, answer] : documents) {
    shell.on_ui([&] { main.set_url(url); });
    // Twice per document: the second message meets what the first one's judging left behind.
    for (int message = 0; message < 2; ++message, id += 2) {
      shell.post_message("main", TestShell::message(id, id + 1, {{"cmd", "greet"}}));
      EXPECT_TRUE(has_reply(main, id + 1, answer)) << url;
    }
  }
}

TEST(Dispatch, ScopesWithoutModulesOrPluginsAreNotAllowed) {
  BridgeSettings settings = TestShell::default_settings();
  settings.remote_access = {{.scheme = "https",
                             .domain = "pay.example.org",
                             .windows = {"main"},
                             .plugins = {"pay"},
                             .enable_modules = false}};
  TestShell shell({"main"}, std::move(settings));
  RecordingWindow& main = shell.native("main");
  shell.on_ui([&] { main.set_url("https://pay.example.org/checkout"); });

  shell.post_message("main", TestShell::message(1, 2,
                                                {{"__hostModule", "Event"},
                                                 {"message", {{"cmd", "emit"}, {"event", "x"}}}}));
  EXPECT_TRUE(has_reply(main, 2, "Not allowed by the scope"));
  shell.post_message("main", TestShell::message(3, 4, {{"cmd", "plugin:other|x"}}));
  // Refused by the scope and not as `plugin other not found`: a plugin outside the list is turned
  // away before it is looked up.
  EXPECT_TRUE(has_reply(main, 4, "Not allowed by the scope"));
  shell.post_message("main", TestShell::message(5, 6, {{"cmd", "plugin:pay|x"}}));
  // `pay` is on the list, so this message passes the scope and fails at the lookup, as no such
  // plugin was registered.
  EXPECT_TRUE(has_reply(main, 6, "plugin pay not found"));
  shell.post_message("main", TestShell::message(7, 8, {{"cmd", "greet"}}));
  EXPECT_TRUE(has_reply(main, 8, "not implemented"));
}

// `module` comes from the page and must lose to `__hostModule`. Had it won, the emit would have
// run as an Event command and answered null under id 1 instead of a refusal under id 2.
TEST(Dispatch, TheModuleFieldIsTheModuleNameWhateverThePageSent) {
  TestShell shell({"main"});
  shell.post_message("main", TestShell::message(1, 2,
                                                {{"__hostModule", "Nope"},
                                                 {"module", "Event"},
                                                 {"message", {{"cmd", "emit"}, {"event", "x"}}}}));
  EXPECT_TRUE(has_reply(shell.native("main"), 2, module_not_enabled("Nope")));
}

}  // namespace
}  // namespace tarvuno::bridge
