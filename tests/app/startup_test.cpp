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

#include "core/posix/unique_fd.hpp"
#include "host/window.hpp"
#include "support/recording_platform.hpp"

namespace tarvuno::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A host with the two configured windows on its own UI thread.
class TwoWindows {
 public:
  TwoWindows() {
    auto platform = std::make_unique<test_host::TestPlatform>();
    platform_ = platform.get();
    host_ = host::WindowHost::create(host::HostSettings{}, std::move(platform));
    std::vector<host::WindowSpec> specs(2);
    specs[0].config.label = "main";
    specs[0].config.visible = false;
    specs[1].config.label = "splashscreen";
    ui_ = std::thread([this, specs]() mutable { (void)host_->run(std::move(specs)); });
    while (host_->labels().size() < 2) std::this_thread::sleep_for(1ms);
  }
  ~TwoWindows() {
    host_->exit();
    ui_.join();
  }

  StartupTask task(Result<process::Invocation> backend, const Url& frontend) {
    return StartupTask{.backend_name = "tarvuno",
                       .backend = std::move(backend),
                       .main = host_->window("main"),
                       .splash = host_->window("splashscreen"),
                       .frontend = frontend,
                       .settle = 600ms,
                       .retry = 10ms};
  }
  std::vector<std::string> operations() const { return platform_->operations(); }

 private:
  test_host::TestPlatform* platform_;
  std::shared_ptr<host::WindowHost> host_;
  std::thread ui_;
};

process::Invocation child(std::vector<std::string> actions) {
  process::Invocation command = process::Invocation::of(PROCESS_CHILD_PATH);
  command.args = std::move(actions);
  return command;
}

// A loopback port with nothing listening on it yet; `listen` opens it.
class LatePort {
 public:
  LatePort() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size);
    url_ = *Url::parse("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
  }
  void listen() { ::listen(socket_.get(), 8); }
  const Url& url() const { return url_; }

 private:
  UniqueFd socket_;
  Url url_;
};

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StartupTask, AnyFirstSignOfLifeLeadsToTheNoticeAndTheRevealInOrder) {
  const fs::path saved = fs::temp_directory_path() / ("startup-notice-" + std::to_string(getpid()));
  TwoWindows windows;
  LatePort frontend;
  frontend.listen();
  // The first line comes on standard error; later output is never looked at.
  const auto done = run_startup_task(windows.task(
      child({"err", "6869", "lines", "1000", "save-stdin", saved.string()}), frontend.url()));
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(windows.operations(),
            (std::vector<std::string>{"main reload", "main show", "splashscreen destroy",
                                      "main maximize", "main decorations on"}));
  // Released by the task, the backend's input ends after exactly the notice.
  for (int wait = 0; wait < 500 && contents(saved).empty(); ++wait)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(contents(saved), "Initialization complete\n");
  fs::remove(saved);
}

TEST(StartupTask, TheMainPageLoadsOnlyOnceTheBackendTakesConnections) {
  TwoWindows windows;
  LatePort frontend;
  auto run = std::async(std::launch::async, [&] {
    return run_startup_task(windows.task(child({"out", "0a", "sleep-ms", "2000"}), frontend.url()));
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(windows.operations().empty()) << "the page reloaded before the backend listened";
  frontend.listen();
  ASSERT_TRUE(run.get());
  EXPECT_EQ(windows.operations().front(), "main reload");
}

TEST(StartupTask, FailuresEndTheTaskWithTheirMessageAndLeaveTheWindowsAlone) {
  TwoWindows windows;
  LatePort frontend;
  struct Case {
    Result<process::Invocation> backend;
    std::string message;
  };
  const Case cases[] = {
      {fail("no executable"), "failed to create `tarvuno` binary command: no executable"},
      {process::Invocation::of("/nonexistent/tarvuno"),
       "Failed to spawn sidecar: No such file or directory (os error 2)"},
      // A backend that ends without a word: its end counts as ready, then the notice finds its
      // input closed.
      {child({}),
       "failed to write the initialization notice to the sidecar: Broken pipe (os error 32)"},
  };
  for (const Case& c : cases) {
    const auto done = run_startup_task(windows.task(c.backend, frontend.url()));
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, c.message);
  }
  EXPECT_TRUE(windows.operations().empty());
}

}  // namespace
}  // namespace tarvuno::app
