#include "process/system.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
// glibc 2.36 declares the pidfd functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <system_error>
#include <thread>

#include "core/fatal.hpp"
#include "core/guarded.hpp"
#include "core/os_error.hpp"
#include "process/posix/system.hpp"
#include "runtime/oneshot.hpp"

namespace tarvuno::process::system {
namespace {

using posix::fd_of;

// Children die with the thread that forked them, so every child is forked on this one thread,
// which lives as long as the process.
class Spawner {
 public:
  static Spawner& instance() {
    static Spawner* spawner = new Spawner;
    return *spawner;
  }

  Result<pid_t> run(const std::function<Result<pid_t>()>& fork_child) {
    auto [answer, outcome] = runtime::oneshot<Result<pid_t>>();
    requests_.lock()->push_back(
        [&fork_child, answer = std::move(answer)]() mutable { answer.send(fork_child()); });
    ready_.notify_one();
    std::optional<Result<pid_t>> forked = outcome.recv();
    if (!forked) return fail("not spawned");
    return std::move(*forked);
  }

 private:
  Spawner() {
    try {
      std::thread([this] { serve(); }).detach();
    } catch (const std::system_error&) {
      fatal("failed to spawn thread");
    }
  }

  void serve() {
    for (;;) {
      std::move_only_function<void()> request;
      {
        auto requests = requests_.lock();
        requests.wait(ready_, [&] { return !requests->empty(); });
        request = std::move(requests->front());
        requests->pop_front();
      }
      request();
    }
  }

  Guarded<std::deque<std::move_only_function<void()>>> requests_;
  std::condition_variable ready_;
};

}  // namespace

namespace posix {

// A shell that died before the binding is caught by the check.
bool bind_to_shell(pid_t parent) {
  return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent;
}

Result<pid_t> fork_bound(const std::function<Result<pid_t>()>& fork_child) {
  return Spawner::instance().run(fork_child);
}

Result<std::intptr_t> open_child_handle(pid_t pid) {
  const int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) return std::unexpected(last_os_error());
  return pidfd;
}

}  // namespace posix

ChildProcess::~ChildProcess() {
  ::close(fd_of(handle_));
}

Result<Terminated> ChildProcess::wait() {
  siginfo_t info{};
  while (::waitid(P_PIDFD, static_cast<id_t>(handle_), &info, WEXITED) != 0) {
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
  exited_ = true;
  if (info.si_code == CLD_EXITED) return Terminated{.code = info.si_status, .signal = {}};
  return Terminated{.code = {}, .signal = info.si_status};
}

Result<void> ChildProcess::kill() {
  if (exited_) return {};
  if (pidfd_send_signal(fd_of(handle_), SIGKILL, nullptr, 0) == 0) return {};
  // ESRCH: the child has been reaped since the check above.
  if (errno == ESRCH) return {};
  return std::unexpected(last_os_error());
}

// Children die with the spawner thread (PR_SET_PDEATHSIG); that binding cannot be lifted.
void release_children() {}

}  // namespace tarvuno::process::system
