/*
 * Runs a window host against a recording test platform and checks its events, start-up order,
 * threading and shutdown. RunningHost gives the host a thread of its own, while the test's thread
 * acts as any other caller. Plugins, listeners, page handlers and hooks are set in its configure
 * callback or before the start, because the host refuses listeners once it runs. Tests then call
 * windows from outside and compare what the platform, the listeners or the handlers recorded.
 * Where a check depends on earlier work being finished, a later call that waits for its answer
 * comes first.
 */
#include "host/window_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "host/window.hpp"
#include "runtime/runtime.hpp"
#include "support/recording_platform.hpp"

namespace tarvuno::host {
namespace {

using namespace std::chrono_literals;

std::string name_of(const WindowEvent& event) {
  if (std::holds_alternative<CloseRequested>(event)) return "close-requested";
  if (std::holds_alternative<Destroyed>(event)) return "destroyed";
  return "other";
}

class Recorder final : public Plugin {
 public:
  std::string_view name() const override { return "recorder"; }
  Result<void> setup(WindowHost& host) override {
    // Counts the windows that exist when the plugin is set up, to show that setup comes before
    // them.
    windows_at_setup = host.labels().size();
    return {};
  }
  void on_exit() override { exited = true; }

  // Starts at a number no test expects, so that a 0 proves setup ran.
  std::size_t windows_at_setup = 99;
  // Atomic, so the test's thread can read it whichever thread on_exit runs on.
  std::atomic<bool> exited = false;
};

// A window host running on a thread of its own, which becomes its UI thread.
class RunningHost {
 public:
  // The callback runs before the UI thread exists, while registering is still allowed.
  explicit RunningHost(const std::function<void(WindowHost&)>& configure = {}) {
    auto platform = std::make_unique<test_host::TestPlatform>();
    // Taken before ownership moves to the host, because the tests read the platform's records
    // later.
    platform_ = platform.get();
    host_ = WindowHost::create(HostSettings{}, std::move(platform));
    if (configure) configure(*host_);
  }
  // Ends the loop and joins before any member goes, since the UI thread uses both the host and the
  // promise. A thread still joinable when destroyed would end the process. If start was never
  // called there is nothing to join.
  ~RunningHost() {
    host_->exit();
    if (ui_.joinable()) ui_.join();
  }

  void start(const std::vector<std::string>& labels) {
    std::vector<WindowSpec> specs;
    for (const auto& label : labels) {
      WindowSpec spec;
      spec.config.label = label;
      spec.url = "http://localhost:9990/" + label;
      specs.push_back(std::move(spec));
    }
    start_with(std::move(specs));
  }
  // Returns once the host lists as many labels as there are specs, so that tests can look up their
  // windows straight away.
  void start_with(std::vector<WindowSpec> specs) {
    // Read before the specs are moved into the thread, as the wait below needs it.
    const std::size_t count = specs.size();
    ui_ = std::thread([this, specs = std::move(specs)]() mutable {
      // The outcome of run goes through a promise, so that a test can wait for the loop's end with
      // a time limit.
      finished_.set_value(host_->run(std::move(specs)));
    });
    while (host_->labels().size() < count) std::this_thread::sleep_for(1ms);
  }

  WindowHost& host() { return *host_; }
  test_host::TestPlatform& platform() { return *platform_; }
  std::future<Result<void>>& finished() { return finished_future_; }

 private:
  test_host::TestPlatform* platform_;
  std::shared_ptr<WindowHost> host_;
  std::promise<Result<void>> finished_;
  // Must stay below finished_, since members are initialised in the order they are declared.
  std::future<Result<void>> finished_future_ = finished_.get_future();
  std::thread ui_;
};

TEST(WindowHost, ListenersHearEveryEventInOrderAndAnyOfThemMayHoldACloseRequest) {
  std::mutex mutex;
  std::vector<std::string> heard;
  // Who and hold_main are captured by value because they end with this call while the host keeps
  // the listener. The mutex and the list are captured by reference and outlive the host, being
  // declared before it.
  auto listener = [&](const char* who, bool hold_main) {
    return
        [&, who, hold_main](Window& window, const WindowEvent& event, WindowEventControl& control) {
          // Events arrive on the UI thread, while the test reads the list from its own.
          std::lock_guard lock(mutex);
          heard.push_back(std::string(who) + " " + window.label() + " " + name_of(event));
          if (hold_main && window.label() == "main" && name_of(event) == "close-requested") {
            control.prevent_close();
          }
        };
  };
  RunningHost running([&](WindowHost& host) {
    host.add_window_event_listener(listener("first", true));
    host.add_window_event_listener(listener("second", false));
  });
  running.start({"main", "other"});
  auto main = running.host().window("main");
  auto other = running.host().window("other");

  // Succeeds although a listener holds the window open: the result does not tell whether the
  // window went away.
  ASSERT_TRUE(main->close());
  ASSERT_TRUE(other->close());
  ASSERT_TRUE(main->url());  // queued after both close requests, so they have been handled
  EXPECT_NE(running.host().window("main"), nullptr);
  EXPECT_EQ(running.host().window("other"), nullptr);
  // Declared after the running host, so it is released before the host is torn down; a listener
  // called during shutdown would otherwise block on it.
  std::lock_guard lock(mutex);
  EXPECT_EQ(heard,
            (std::vector<std::string>{"first main close-requested", "second main close-requested",
                                      "first other close-requested", "second other close-requested",
                                      "first other destroyed", "second other destroyed"}));
  // The pointer stays usable after the window is gone; its operations fail with a message.
  EXPECT_FALSE(other->is_open());
  EXPECT_EQ(other->eval("1").error().message, kWindowGone);
  EXPECT_EQ(other->url().error().message, kWindowGone);
}

TEST(WindowHost, PluginsAreSetUpBeforeAnyWindowAndHearTheExitWhenTheLastWindowIsGone) {
  auto recorder = std::make_shared<Recorder>();
  RunningHost running([&](WindowHost& host) { host.add_plugin(recorder); });
  running.start({"main", "splashscreen"});
  EXPECT_EQ(recorder->windows_at_setup, 0u);

  // Nothing calls exit here: closing the second and last window is what ends the loop.
  ASSERT_TRUE(running.host().window("splashscreen")->close());
  ASSERT_TRUE(running.host().window("main")->close());
  // A future's result can be taken only once, so the wait comes first and get follows in a single
  // place. Once run has returned, the plugin must have heard the exit.
  ASSERT_EQ(running.finished().wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(running.finished().get());
  EXPECT_TRUE(recorder->exited);
  EXPECT_FALSE(running.host().accepting());
}

TEST(WindowHost, OperationsFromOtherThreadsKeepTheirOrderAndAnswer) {
  RunningHost running;
  running.start({"main"});
  auto main = running.host().window("main");
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread) {
    threads.emplace_back([main, thread] {
      for (int step = 0; step < 50; ++step) {
        // Each script names its thread and step, as in "2:17", so that its place can be checked
        // afterwards.
        ASSERT_TRUE(main->eval(std::to_string(thread) + ":" + std::to_string(step)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The threads have been joined, so this is queued behind all 200 scripts and the log is complete
  // when it is read below.
  EXPECT_EQ(main->url().value(), "http://localhost:9990/main");

  // Threads may interleave freely; only the order within each one counts. With "2:0", "0:0",
  // "2:1", next[2] goes from 0 to 2 and next[0] to 1, and each script matches.
  std::vector<int> next(4, 0);
  for (const std::string& script : running.platform().log("main")->scripts()) {
    const int thread = script[0] - '0';
    EXPECT_EQ(script, std::to_string(thread) + ":" + std::to_string(next[thread]++));
  }
  // Shows that no script was lost, which the order alone would not.
  EXPECT_EQ(next, (std::vector<int>{50, 50, 50, 50}));

  // On the UI thread itself an awaited operation runs at once instead of waiting on itself.
  std::promise<std::string> seen;
  running.host().post([&] { seen.set_value(main->url().value_or("failed")); });
  auto answer = seen.get_future();
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(answer.get(), "http://localhost:9990/main");
}

// Records what the host tells the page side of its windows.
class RecordingPages final : public PageHandler {
 public:
  void prepare_window(WindowSpec& spec, const std::vector<std::string>& labels) override {
    // Kept for this one label only, so that preparing the other windows does not overwrite what
    // the tests compare.
    if (spec.config.label == "third") prepared_with = labels;
    // Changes the spec itself, so the script turns up in what the platform was asked to make.
    spec.scripts.push_back("prepared " + spec.config.label);
  }
  void window_created(Window& window) override { created.push_back(window.label()); }
  void handle_message(Window&, std::string) override {}
  void handle_window_event(Window&, const WindowEvent&, WindowEventControl&) override {}

  std::vector<std::string> prepared_with;
  std::vector<std::string> created;
};

TEST(WindowHost, NewWindowsArePreparedWithEveryLabelAnnouncedAndLabelsStayUnique) {
  auto pages = std::make_shared<RecordingPages>();
  RunningHost running([&](WindowHost& host) { host.set_page_handler(pages); });
  running.start({"main", "other"});

  WindowSpec third;
  third.config.label = "third";
  third.url = "http://localhost:9990/third";
  // The new label is already in the list when its own window is prepared, which is why "third" is
  // expected in it.
  ASSERT_TRUE(running.host().create_window(third));
  EXPECT_EQ(pages->prepared_with, (std::vector<std::string>{"main", "other", "third"}));
  EXPECT_EQ(running.platform().created().back().scripts,
            std::vector<std::string>{"prepared third"});
  // The configured windows are not announced, the new one is.
  EXPECT_EQ(pages->created, std::vector<std::string>{"third"});

  WindowSpec again;
  // The label alone is enough to refuse the window.
  again.config.label = "main";
  EXPECT_EQ(running.host().create_window(again).error().message,
            "a window with label `main` already exists");
}

TEST(WindowHost, ConfiguredWindowsKeepTheirOrderWhileTheVisibleOnesAreMadeFirst) {
  auto pages = std::make_shared<RecordingPages>();
  RunningHost running([&](WindowHost& host) { host.set_page_handler(pages); });
  std::promise<std::vector<std::string>> labels_at_hook;
  // The hook sees all four labels in configured order, although the windows are not made in that
  // order.
  running.host().set_startup_hook([&](WindowHost& host) -> Result<void> {
    labels_at_hook.set_value(host.labels());
    return {};
  });
  std::vector<WindowSpec> specs(4);
  const std::pair<const char*, bool> windows[] = {
      {"main", false}, {"splash", true}, {"third", false}, {"fourth", true}};
  for (std::size_t index = 0; index < specs.size(); ++index) {
    specs[index].config.label = windows[index].first;
    specs[index].config.visible = windows[index].second;
    specs[index].url = std::string("http://localhost:9990/") + windows[index].first;
  }
  // The hidden main window shares the page process of a visible one made before it; the visible
  // fourth names a partner made after it, so it gets a process of its own.
  specs[0].shares_process_with = "splash";
  specs[3].shares_process_with = "third";
  running.start_with(std::move(specs));

  // Of main, splash, third and fourth, the visible splash and fourth are made first, in their
  // configured order. The flush follows, and only then come the hidden main and third.
  EXPECT_EQ(running.platform().making(),
            (std::vector<std::string>{"splash", "fourth", "flush", "main in splash's page process",
                                      "third"}));
  const std::vector<std::string> configured{"main", "splash", "third", "fourth"};
  EXPECT_EQ(labels_at_hook.get_future().get(), configured);
  EXPECT_EQ(running.host().labels(), configured);
  // A page is prepared knowing every configured window, also one made after it.
  EXPECT_EQ(pages->prepared_with, configured);
}

TEST(WindowHost, WorkForTheUiThreadFailsBackOnceTheLoopHasEnded) {
  // Held by pointer so that the test can end the host midway and go on using what is left.
  auto running = std::make_unique<RunningHost>();
  running->start({"main"});
  // These two pointers keep the window and the host objects alive after the RunningHost is gone,
  // for the checks at the end.
  std::shared_ptr<Window> main = running->host().window("main");
  std::shared_ptr<WindowHost> host = running->host().shared_from_this();

  // A task that waits on the UI thread while the loop ends, and one that asks only afterwards:
  // both hear that the host is gone instead of waiting for ever or touching what is released.
  std::promise<void> entered;
  std::promise<void> release;
  std::thread late([&] {
    // Post returns without waiting for its task: this thread is joined while the task still blocks
    // the UI thread.
    ASSERT_TRUE(host->post([&] {
      entered.set_value();
      release.get_future().wait();
    }));
  });
  late.join();
  // Without this wait, exit could be asked before the task holds the UI thread, and the order
  // under test would not be certain.
  entered.get_future().wait();
  host->exit();
  // Runs on its own thread because url waits for an answer, which cannot come while the task
  // blocks the UI thread.
  auto waiting = std::async(std::launch::async, [main] { return main->url(); });
  std::this_thread::sleep_for(
      50ms);  // most often queued behind the end by now; either way it fails
  release.set_value();
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  const auto answer = waiting.get();
  ASSERT_FALSE(answer);
  // The message depends on how far the shutdown has got when the call is made, so either one is
  // accepted.
  EXPECT_THAT(answer.error().message, ::testing::AnyOf(kHostGone, kWindowGone));
  // Joins the UI thread. From here on the loop has surely ended, so the checks below can expect
  // exact messages: the window reports itself gone, the host's invoke reports the host gone.
  running.reset();

  EXPECT_FALSE(host->accepting());
  EXPECT_FALSE(host->post([] {}));
  EXPECT_EQ(main->show().error().message, kWindowGone);
  EXPECT_EQ(host->invoke([] { return 1; }).error().message, kHostGone);
}

TEST(WindowHost, RegisteringOnceItRunsIsADefect) {
  // The threadsafe style runs the test afresh in a new process for each death check, instead of
  // only forking one that already has a UI thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RunningHost running;
  running.start({"main"});
  EXPECT_DEATH(running.host().add_window_event_listener({}), "registered before it runs");
}

// Waiting for the UI thread is for blocking threads: a pool worker or the UI thread itself that
// does is a defect, and so is reaching a native window from anywhere but the UI thread.
TEST(WindowHost, BreakingTheThreadContractIsADefect) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RunningHost running;
  running.start({"main"});
  WindowHost& host = running.host();
  runtime::Runtime runtime(1);
  // Runs `body` where `place` says and waits for it, long enough to see it end the process.
  const auto runs = [&](auto place, std::function<void()> body) {
    // The place is a pointer to one of the runtime's member functions, so the same body can be
    // tried on a blocking thread and on a pool worker. False means it had not ended within ten
    // seconds.
    std::promise<void> done;
    (runtime.*place)([&] {
      body();
      done.set_value();
    });
    return done.get_future().wait_for(10s) == std::future_status::ready;
  };
  const auto wait_for_ui = [&] { EXPECT_EQ(host.invoke([] { return 1; }), 1); };
  // The allowed case comes first: it shows that the same body works on a blocking thread, so the
  // death below is due to the place it runs in.
  EXPECT_TRUE(runs(&runtime::Runtime::spawn_blocking, wait_for_ui));
  EXPECT_DEATH(runs(&runtime::Runtime::spawn, wait_for_ui),
               "a pool worker waits for the UI thread");
  // The sender answers at once, so it is the waiting itself that is refused, not a missing answer.
  // Post returns immediately, and the sleep keeps the process going until the UI thread reaches
  // the check.
  EXPECT_DEATH(host.post([&] { (void)host.await<int>([](auto sender) { sender.send(1); }); });
               std::this_thread::sleep_for(10s), "the UI thread cannot wait for itself");
  // The test's own thread is not the UI thread, so merely asking for the native window ends the
  // process.
  EXPECT_DEATH((void)host.window("main")->native(), "UI-thread operation called from another");
}

}  // namespace
}  // namespace tarvuno::host
