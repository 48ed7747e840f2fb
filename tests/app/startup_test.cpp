/*
 * Runs the startup task against a recording platform, with real child processes as the backend and
 * real loopback sockets as the servers. TwoWindows owns the host and makes tasks for its windows,
 * child() scripts what the backend does, and Port provides the address that either the child or
 * the test itself listens on. The tests then compare the recorded window operations, in order,
 * with what the task should have done, or expect none after a failure. The last two tests cover
 * the line budget and the failure pages without any of this.
 */
#include "app/startup.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "app/failure_page.hpp"
#include "core/posix/unique_fd.hpp"
#include "host/window.hpp"
#include "process/hex_text.hpp"
#include "support/recording_platform.hpp"

namespace tarvuno::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using process::testing::hex;

// A host with the two configured windows on its own UI thread.
class TwoWindows {
 public:
  TwoWindows() {
    auto platform = std::make_unique<test_host::TestPlatform>();
    // Keeps a plain pointer before ownership moves into the host, so the recorded operations can
    // still be read afterwards.
    platform_ = platform.get();
    host_ = host::WindowHost::create(host::HostSettings{}, std::move(platform));
    std::vector<host::WindowSpec> specs(2);
    specs[0].config.label = "main";
    specs[0].config.visible = false;
    specs[1].config.label = "splashscreen";
    // The host's loop occupies this thread until exit() is called. The constructor then waits for
    // both labels, because task() looks the windows up by name and needs them to exist.
    ui_ = std::thread([this, specs]() mutable { (void)host_->run(std::move(specs)); });
    while (host_->labels().size() < 2) std::this_thread::sleep_for(1ms);
  }
  // exit() has to come first: join() waits for run() to return, and destroying a thread that is
  // still joinable would terminate the process.
  ~TwoWindows() {
    host_->exit();
    ui_.join();
  }

  // A task with a backend, no dev server and waits short enough for a test; tests change single
  // fields before running it. `frontend` is the address where the backend is expected to serve.
  StartupTask task(Result<process::Invocation> backend, const Url& frontend) {
    return StartupTask{.backend_name = "tarvuno",
                       .backend = std::move(backend),
                       .main = host_->window("main"),
                       .splash = host_->window("splashscreen"),
                       .frontend = frontend,
                       .dev_server = std::nullopt,
                       .start_backend = true,
                       .reveal = true,
                       .settle = 600ms,
                       .frontend_wait = 3s,
                       .on_started = {},
                       .on_stopped = {}};
  }
  std::vector<std::string> operations() const { return platform_->operations(); }

 private:
  // Owned by the host's side, not by this class, so it is only usable while host_ lives.
  test_host::TestPlatform* platform_;
  std::shared_ptr<host::WindowHost> host_;
  std::thread ui_;
};

// The actions are a small script that the child process carries out in order: `out 0a sleep-ms
// 400` writes one newline byte, then sleeps 400 ms. Output is given in hex, so `6869` is the text
// `hi`.
process::Invocation child(std::vector<std::string> actions) {
  process::Invocation command = process::Invocation::of(PROCESS_CHILD_PATH);
  command.args = std::move(actions);
  return command;
}

// A loopback port: free until `listen` opens it in this process.
class Port {
 public:
  // Binds to port 0, so the system picks a free port, and getsockname then tells which one. Until
  // listen() is called the port is reserved but refuses connections, which lets a test hold an
  // address where nothing answers.
  Port() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    // The socket address holds the port in network byte order, hence ntohs before it is made into
    // text.
    number_ = std::to_string(ntohs(address.sin_port));
    url_ = *Url::parse("http://127.0.0.1:" + number_ + "/");
  }
  // Nothing here calls accept: the system completes connections into the backlog, which is enough
  // for a check that only connects.
  void listen() { ::listen(socket_.get(), 8); }
  // Leaves the port to a backend that listens on it.
  void release() { socket_.close(); }
  const Url& url() const { return url_; }
  const std::string& number() const { return number_; }

 private:
  UniqueFd socket_;
  std::string number_;
  Url url_;
};

// Gives an empty string when the file does not exist yet, which is what the polling loop below
// relies on.
std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StartupTask, AnyFirstSignOfLifeLeadsToTheNoticeAndTheRevealInOrder) {
  // The process id keeps test runs at the same time from sharing a file.
  const fs::path saved = fs::temp_directory_path() / ("startup-notice-" + std::to_string(getpid()));
  TwoWindows windows;
  Port frontend;
  // The socket must be closed before the child can listen on the same port.
  frontend.release();
  // The first line comes on standard error; later output is never looked at.
  const auto done = run_startup_task(
      windows.task(child({"err", "6869", "listen", "127.0.0.1", frontend.number(), "lines", "1000",
                          "save-stdin", saved.string(), "sleep-ms", "3000"}),
                   frontend.url()));
  ASSERT_TRUE(done) << done.error().message;
  // The order matters to the user: the main window is reloaded and shown before the splash goes,
  // so one window stays on screen throughout.
  EXPECT_EQ(windows.operations(),
            (std::vector<std::string>{"main reload", "main show", "splashscreen destroy",
                                      "main maximize", "main decorations on"}));
  // The backend's input ends after exactly the notice.
  for (int wait = 0; wait < 500 && contents(saved).empty(); ++wait)
    std::this_thread::sleep_for(10ms);
  // The child writes this file in its own time, so the loop above polls for up to 500 × 10 ms = 5
  // s before the exact comparison.
  EXPECT_EQ(contents(saved), "Initialization complete\n");
  fs::remove(saved);
}

TEST(StartupTask, TheMainPageLoadsOnlyOnceTheBackendTakesConnections) {
  TwoWindows windows;
  Port frontend;
  frontend.release();
  // run_startup_task blocks until startup is over, so it runs on another thread while this one
  // watches the windows.
  auto run = std::async(std::launch::async, [&] {
    return run_startup_task(
        windows.task(child({"out", "0a", "sleep-ms", "400", "listen", "127.0.0.1",
                            frontend.number(), "sleep-ms", "3000"}),
                     frontend.url()));
  });
  // The child writes a byte at once but listens only after 400 ms. Looking at 250 ms falls between
  // the two: a sign of life alone must not reload the page.
  std::this_thread::sleep_for(250ms);
  EXPECT_TRUE(windows.operations().empty()) << "the page reloaded before the backend listened";
  const auto done = run.get();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(windows.operations().front(), "main reload");
}

TEST(StartupTask, FailuresEndTheTaskWithTheirKindAndMessageAndLeaveTheWindowsAlone) {
  TwoWindows windows;
  // Stays bound without listening, so connections are refused until the last case makes this
  // process the listener.
  Port frontend;
  const std::string port = frontend.number();
  // `last_line` is the single output line the backend object must still hold after the failure;
  // when it is empty, the output is not checked. `squatter` makes the test itself listen on the
  // port.
  struct Case {
    Result<process::Invocation> backend;
    Failure kind;
    std::string message;
    std::string last_line;
    bool squatter = false;
  };
  const Case cases[] = {
      {fail("no executable"), Failure::CannotStart,
       "failed to create `tarvuno` binary command: no executable", ""},
      {process::Invocation::of("/nonexistent/tarvuno"), Failure::CannotStart,
       "Failed to spawn sidecar: No such file or directory (os error 2)", ""},
      // A backend that ends without a word: its end counts as ready, then the notice finds its
      // input closed.
      {child({}), Failure::EndedEarly,
       "failed to write the initialization notice to the sidecar: Broken pipe (os error 32); "
       "the sidecar had ended with exit code 0",
       ""},
      {child(
           {"err", hex("cannot open database /x: no such file\n"), "sleep-ms", "200", "exit", "2"}),
       Failure::EndedEarly, "the sidecar ended with exit code 2 before it served the main page",
       "cannot open database /x: no such file"},
      {child({"out", hex("starting\n"), "sleep-ms", "10000"}), Failure::NoAnswer,
       "the sidecar did not take connections on port " + port + " within 1 s", "starting"},
      // Another program (this test) holds the port the backend would serve on.
      {child({"out", hex("starting\n"), "sleep-ms", "10000"}), Failure::PortTaken,
       "port " + port + " is held by another program: app_test (pid " + std::to_string(getpid()) +
           "), listening on 127.0.0.1:" + port,
       "starting", true},
  };
  for (const Case& c : cases) {
    // Port cannot stop listening without giving up its socket, so the squatter case has to stay
    // last: a case after it would find the port taken too.
    if (c.squatter) frontend.listen();
    std::shared_ptr<Backend> started;
    StartupTask task = windows.task(c.backend, frontend.url());
    // Far shorter than the child's 10 s sleep, so the wait runs out while the backend is still
    // alive and the result is NoAnswer, not EndedEarly. The message gives these 300 ms as `1 s`.
    task.frontend_wait = 300ms;
    // Catches the backend as soon as it is started, since the failed result carries only the
    // error. It stays null when nothing could be started.
    task.on_started = [&](std::shared_ptr<Backend> backend) { started = std::move(backend); };
    const auto done = run_startup_task(std::move(task));
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error().message, c.message);
    EXPECT_TRUE(done.error().is(c.kind)) << c.message;
    if (!c.last_line.empty()) {
      ASSERT_TRUE(started);
      EXPECT_EQ(started->last_lines(), std::vector<std::string>{c.last_line});
    }
    // A child may still be in its long sleep, so it is ended before the next case begins.
    if (started) started->end();
  }
  // Checked once after the loop, so it covers all the cases: no failure may have touched either
  // window.
  EXPECT_TRUE(windows.operations().empty());
}

TEST(StartupTask, WithoutABackendTheMainPageComesFromTheDevServerOnceItAnswers) {
  TwoWindows windows;
  Port dev_server;
  // The backend is an error and the frontend address is not the dev server's, so the success
  // further down shows that neither was used.
  StartupTask task = windows.task(fail("no backend is made"), *Url::parse("http://localhost:1/"));
  task.dev_server = dev_server.url();
  task.start_backend = false;
  task.frontend_wait = 300ms;
  bool backend_started = false;
  task.on_started = [&](std::shared_ptr<Backend>) { backend_started = true; };
  // Passes a copy, because the same task runs again once the dev server listens.
  const auto silent = run_startup_task(task);
  ASSERT_FALSE(silent);
  EXPECT_TRUE(silent.error().is(Failure::NoAnswer));
  EXPECT_EQ(silent.error().message,
            "the dev server at " + dev_server.url().href() + " took no connections within 1 s");
  EXPECT_TRUE(windows.operations().empty());

  dev_server.listen();
  task.frontend_wait = 3s;
  const auto done = run_startup_task(std::move(task));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_FALSE(backend_started);
  EXPECT_EQ(windows.operations(),
            (std::vector<std::string>{"main reload", "main show", "splashscreen destroy",
                                      "main maximize", "main decorations on"}));
}

TEST(StartupTask, WithABackendTheDevServersPageWaitsForTheBackendToServeToo) {
  TwoWindows windows;
  Port frontend, dev_server;
  frontend.release();
  StartupTask task = windows.task(child({"out", "0a", "sleep-ms", "400", "listen", "127.0.0.1",
                                         frontend.number(), "sleep-ms", "3000"}),
                                  frontend.url());
  task.dev_server = dev_server.url();
  // The dev server answers from the start, so only the backend's 400 ms delay can hold the page
  // back.
  dev_server.listen();
  auto run = std::async(std::launch::async, [&] { return run_startup_task(std::move(task)); });
  std::this_thread::sleep_for(250ms);
  EXPECT_TRUE(windows.operations().empty()) << "the page reloaded before the backend listened";
  const auto done = run.get();
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(windows.operations().front(), "main reload");
}

TEST(LineBudget, ABurstThenAFewLinesASecond) {
  // Ten lines a second with a burst of five. The times are passed in, so nothing sleeps: at the
  // start 5 of 50 lines pass, 500 ms later 10 × 0.5 = 5 more, and after an hour again only 5, as
  // the saved allowance stops at the burst.
  LineBudget budget(10, 5);
  const auto start = LineBudget::Clock::time_point{};
  int admitted = 0;
  for (int line = 0; line < 50; ++line) admitted += budget.admit(start) ? 1 : 0;
  EXPECT_EQ(admitted, 5);
  EXPECT_EQ(budget.take_refused(), 45u);
  // Taking the count resets it, so the same refusals are not reported twice.
  EXPECT_EQ(budget.take_refused(), 0u);
  // Half a second later five more may go; idle time never saves up more than the burst.
  for (int line = 0; line < 50; ++line) admitted += budget.admit(start + 500ms) ? 1 : 0;
  EXPECT_EQ(admitted, 10);
  for (int line = 0; line < 50; ++line) admitted += budget.admit(start + 1h) ? 1 : 0;
  EXPECT_EQ(admitted, 15);
}

TEST(FailurePage, TextsOfTheBackendCannotLeaveThePageData) {
  // The texts hold closing script tags in both cases and a comment opener, each of which an HTML
  // parser would act on inside a script element.
  const FailureReport report{.failure = Failure::EndedEarly,
                             .error = "</script><script>window.ipc.postMessage('quit')</script>",
                             .end = process::Terminated{.code = 2, .signal = {}},
                             .lines = {"<!-- </SCRIPT >", "x</script>"},
                             .log = "/home/a/.local/state/com.tarvuno/logs/tarvuno.log"};
  for (const std::string& page : {failure_screen(report), stopped_notice(report)}) {
    EXPECT_EQ(page.find("postMessage('quit')</script>"), std::string::npos);
    EXPECT_EQ(page.find("<!-- </SCRIPT"), std::string::npos);
    EXPECT_NE(page.find("\\u003c/script>\\u003cscript>window.ipc"), std::string::npos);
    EXPECT_NE(page.find("(kode keluar 2)"), std::string::npos);
    EXPECT_NE(page.find("Catatan lengkap ada di /home/a/.local/state"), std::string::npos);
  }
  // The two pages offer different actions: the failure screen has retry and quit, the notice of a
  // stopped backend has restart.
  EXPECT_NE(failure_screen(report).find(R"({"action":"retry","label":"Coba lagi")"),
            std::string::npos);
  EXPECT_NE(failure_screen(report).find(R"({"action":"quit","label":"Keluar")"), std::string::npos);
  EXPECT_NE(stopped_notice(report).find(R"({"action":"restart","label":"Mulai ulang")"),
            std::string::npos);
}

}  // namespace
}  // namespace tarvuno::app
