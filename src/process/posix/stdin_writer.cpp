#include "process/posix/stdin_writer.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/os_error.hpp"

namespace tarvuno::process {

namespace {

// Blocks SIGPIPE on the calling thread while alive. A SIGPIPE raised meanwhile by our own write
// is taken off the thread's pending set, so it is never delivered once the mask is restored.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigemptyset(&sigpipe_);
    sigaddset(&sigpipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &sigpipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeBlocked() {
    if (raised_ && !was_pending_) {
      const timespec no_wait{};
      while (sigtimedwait(&sigpipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

  void note_broken_pipe() { raised_ = true; }

 private:
  sigset_t sigpipe_;
  sigset_t previous_;
  bool was_pending_ = false;
  bool raised_ = false;
};

}  // namespace

Result<void> StdinWriter::write(std::string_view bytes) {
  SigpipeBlocked sigpipe_blocked;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      return fail("failed to write whole buffer");
    } else if (errno != EINTR) {
      const int error = errno;
      if (error == EPIPE) sigpipe_blocked.note_broken_pipe();
      return std::unexpected(os_error(error));
    }
  }
  return {};
}

}  // namespace tarvuno::process
