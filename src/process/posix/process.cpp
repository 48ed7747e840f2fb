/*
 * Holds a child through a pidfd from adoption to its end. The waiting thread reaps the child and
 * then sets a flag that killing threads check first.
 */
#include "process/posix/process.hpp"

#include <signal.h>
// glibc 2.36 declares the pidfd functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>

#include <cerrno>

#include "core/os_error.hpp"

namespace tarvuno::process {

Result<std::shared_ptr<Process>> Process::adopt(pid_t pid) {
  // An unreaped child keeps its pid even after it has exited, so the pid cannot mean another
  // process here.
  const int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) {
    // Saved first, because the calls below may overwrite errno.
    const int error = errno;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(os_error(error));
  }
  return std::make_shared<Process>(pid, UniqueFd(pidfd));
}

Result<Terminated> Process::wait() {
  siginfo_t info{};
  while (::waitid(P_PIDFD, static_cast<id_t>(pidfd_.get()), &info, WEXITED) != 0) {
    if (errno != EINTR) return std::unexpected(last_os_error());
  }
  exited_ = true;
  if (info.si_code == CLD_EXITED) return Terminated{.code = info.si_status, .signal = {}};
  // The other ways to end are by signal, so a child killed by SIGKILL gives signal 9 and no code.
  return Terminated{.code = {}, .signal = info.si_status};
}

Result<void> Process::kill() {
  if (exited_) return {};
  if (pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0) == 0) return {};
  // ESRCH: the child has been reaped since the check above.
  if (errno == ESRCH) return {};
  return std::unexpected(last_os_error());
}

}  // namespace tarvuno::process
