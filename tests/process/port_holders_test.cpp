#include "process/port_holders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/log_file.hpp"
#include "process/runner_test_support.hpp"

namespace tarvuno::process {
namespace {

using testing::child;

// A test child, once it has printed `lines` lines (the ports it listens on, say).
struct Running {
  explicit Running(Started started) : started(std::move(started)) {}
  Started started;
  std::vector<std::string> said;

  std::uint32_t pid() const { return started.child.pid(); }
  ~Running() { (void)started.child.terminate(); }
};

std::unique_ptr<Running> running(std::vector<std::string> actions, std::size_t lines) {
  auto started = start(child(std::move(actions)));
  if (!started) throw std::runtime_error(started.error().message);
  auto run = std::make_unique<Running>(std::move(*started));
  while (run->said.size() < lines) {
    const auto event = run->started.events.recv();
    if (!event) break;
    if (const auto* line = std::get_if<Stdout>(&*event)) {
      run->said.push_back(line->line.substr(0, line->line.find_first_of("\r\n")));
    }
  }
  EXPECT_EQ(run->said.size(), lines);
  return run;
}

// The listeners on `port` that the processes `ours` hold, judged against the tree of `root`.
// Other programs of the machine may listen on the same port at another loopback address (these
// tests see the machine's own network), and some listeners name no process (Wine names none, and
// a process may end before its descriptors are read): a listener counts if one of `ours` holds
// it, or if it names no process and is at one of `hosts`, where on this port only ours listen.
std::vector<PortHolder> listeners(std::uint16_t port, std::uint32_t root,
                                  const std::vector<std::uint32_t>& ours,
                                  const std::vector<std::string>& hosts) {
  auto found = loopback_listeners(port, root);
  EXPECT_TRUE(found) << found.error().message;
  if (!found) return {};
  std::erase_if(*found, [&](const PortHolder& holder) {
    if (holder.pid.value_or(0) != 0) {
      return std::find(ours.begin(), ours.end(), *holder.pid) == ours.end();
    }
    return std::none_of(hosts.begin(), hosts.end(), [&](const std::string& host) {
      return holder.address == host + ":" + std::to_string(port);
    });
  });
  std::sort(found->begin(), found->end(),
            [](const PortHolder& a, const PortHolder& b) { return a.address < b.address; });
  return *found;
}

// Wine lists the listeners but names no owning process: this case runs on Linux (and Windows).
TEST(PortHolders, TellTheTreesListenersFromAnotherProgramsOnEveryLoopbackAddress) {
  const auto holder =
      running({"listen", "127.0.0.1", "0", "listen", "::1", "-", "sleep-ms", "30000"}, 2);
  const auto other = running({"out", "6f6b0a", "sleep-ms", "30000"}, 1);
  const std::string port = holder->said.at(0);
  const auto number = static_cast<std::uint16_t>(std::stoi(port));

  const struct {
    const char* root_name;
    std::uint32_t root;
    bool in_tree;
  } cases[] = {
      {"the holder itself", holder->pid(), true},
      {"the holder's parent, this test", log::process_id(), true},
      {"an unrelated process", other->pid(), false},
  };
  for (const auto& c : cases) {
    const std::vector<PortHolder> found =
        listeners(number, c.root, {holder->pid(), other->pid()}, {"127.0.0.1", "[::1]"});
    ASSERT_EQ(found.size(), 2u) << c.root_name;
    EXPECT_EQ(found[0].address, "127.0.0.1:" + port);
    EXPECT_EQ(found[1].address, "[::1]:" + port);
    for (const PortHolder& listener : found) {
      EXPECT_EQ(listener.in_tree, c.in_tree) << c.root_name;
      EXPECT_EQ(listener.pid, holder->pid()) << c.root_name;
      EXPECT_TRUE(listener.program.starts_with("process_child")) << listener.program;
    }
  }
}

TEST(PortHolders, EveryLoopbackAddressOnThePortAndNoOtherPort) {
  const auto holder =
      running({"listen", "127.0.0.1", "0", "listen", "::1", "-", "sleep-ms", "30000"}, 2);
  const auto other = running({"listen", "127.0.0.1", "0", "sleep-ms", "30000"}, 1);
  const std::string port = holder->said.at(0);
  const std::vector<PortHolder> found =
      listeners(static_cast<std::uint16_t>(std::stoi(port)), other->pid(),
                {holder->pid(), other->pid()}, {"127.0.0.1", "[::1]"});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].address, "127.0.0.1:" + port);
  EXPECT_EQ(found[1].address, "[::1]:" + port);
  // Held by a process that is not of the tree of `other`.
  EXPECT_FALSE(found[0].in_tree);
  EXPECT_FALSE(found[1].in_tree);
}

TEST(PortHolders, OnlyListeningSocketsOnThePortCount) {
  const auto server = running({"listen", "0.0.0.0", "0", "accept", "sleep-ms", "30000"}, 1);
  const std::string port = server->said.at(0);
  // The accepted connection has the port as its local one too; it is no listener.
  const auto client = running({"connect", port, "sleep-ms", "30000"}, 1);
  const std::vector<PortHolder> found =
      listeners(static_cast<std::uint16_t>(std::stoi(port)), server->pid(),
                {server->pid(), client->pid()}, {"0.0.0.0"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].address, "0.0.0.0:" + port);

  std::string closed;
  std::uint32_t gone_pid = 0;
  {
    const auto gone = running({"listen", "127.0.0.1", "0"}, 1);
    closed = gone->said.at(0);
    gone_pid = gone->pid();
  }
  for (int wait = 0; wait < 200; ++wait) {
    if (listeners(static_cast<std::uint16_t>(std::stoi(closed)), server->pid(), {gone_pid},
                  {"127.0.0.1"})
            .empty()) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "a port nobody listens on any more still has a listener";
}

// Short-lived processes, each listening on a port of its own, started and ended on a few threads
// for as long as it lives.
class Churn {
 public:
  explicit Churn(int threads) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this] {
        while (running_) (void)run_to_completion(child({"listen", "127.0.0.1", "0"}));
      });
    }
  }
  ~Churn() {
    running_ = false;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> running_ = true;
  std::vector<std::thread> threads_;
};

// Processes and sockets of the machine come and go while the scan reads them: a process that ends
// while it is read is skipped, never an error, and a socket the kernel lists twice counts once.
TEST(PortHolders, TheScanHoldsWhileProcessesAndSocketsComeAndGo) {
  const auto holder = running({"listen", "127.0.0.1", "0", "sleep-ms", "30000"}, 1);
  const auto port = static_cast<std::uint16_t>(std::stoi(holder->said.at(0)));
  const Churn churn(4);
  for (int scan = 0; scan < 100; ++scan) {
    const std::vector<PortHolder> found =
        listeners(port, holder->pid(), {holder->pid()}, {"127.0.0.1"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].in_tree);
  }
}

}  // namespace
}  // namespace tarvuno::process
