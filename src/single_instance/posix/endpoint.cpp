/*
 * Receives hand-offs on a thread of its own and has the UI thread run them. The thread waits on
 * the listener and on a wake pipe, checks who connected, reads a header and its data, posts the
 * callback and blocks until that has run, and only then acknowledges. The wait for the UI thread
 * goes through the mutex, counters and stop flag of the shared turn. Stopping therefore has to
 * rouse the thread in both places: the flag ends a wait for the callback, the pipe ends a wait for
 * a connection or for bytes.
 */
#include "single_instance/posix/endpoint.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

#include "core/os_error.hpp"
#include "single_instance/posix/socket_io.hpp"

namespace tarvuno::single_instance::posix {

// Shared with the tasks posted to the UI thread, which may outlive the endpoint.
struct Endpoint::Turn {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t posted = 0;
  // Ticket of the last callback that finished; the serving thread waits until it equals the ticket
  // just posted.
  std::uint64_t handled = 0;
  bool stopping = false;
};

namespace {

// A sender writes its whole message right after connecting; one that has not within this time
// is dropped, so that it cannot hold up the hand-offs queued behind it: those give up after
// kHandoffTimeout.
constexpr std::chrono::milliseconds kMessageTimeout{1000};

void log(const std::string& text) {
  std::fprintf(stderr, "single-instance: %s\n", text.c_str());
}

}  // namespace

Result<std::unique_ptr<Endpoint>> Endpoint::listen(std::string path, PostToUi post,
                                                   HandoffCallback on_handoff) {
  const sockaddr_un address = TRY(unix_address(path));

  // Binding fails on a path that exists, even when the process that made the socket is dead. A
  // missing file is the normal case.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return fail("cannot remove the stale " + path + ": " + os_error_text(errno));
  }
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return fail("cannot create a socket: " + os_error_text(errno));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return fail("cannot bind " + path + ": " + os_error_text(errno));
  }
  if (::listen(listener.get(), SOMAXCONN) != 0) {
    // Saved first, because the unlink may overwrite errno before the message is built.
    const int code = errno;
    ::unlink(path.c_str());
    return fail("cannot listen on " + path + ": " + os_error_text(code));
  }

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) {
    const int code = errno;
    ::unlink(path.c_str());
    return fail("cannot create a pipe: " + os_error_text(code));
  }
  return std::unique_ptr<Endpoint>(new Endpoint(std::move(path), std::move(listener),
                                                UniqueFd(wake[0]), UniqueFd(wake[1]),
                                                std::move(post), std::move(on_handoff)));
}

// The thread is declared as the last member, so it starts only when everything it uses has been
// initialised.
Endpoint::Endpoint(std::string path, UniqueFd listener, UniqueFd wake_read, UniqueFd wake_write,
                   PostToUi post, HandoffCallback on_handoff)
    : path_(std::move(path)),
      listener_(std::move(listener)),
      wake_read_(std::move(wake_read)),
      wake_write_(std::move(wake_write)),
      post_(std::move(post)),
      on_handoff_(std::move(on_handoff)),
      turn_(std::make_shared<Turn>()),
      thread_([this] { serve(); }) {}

Endpoint::~Endpoint() {
  stop();
}

void Endpoint::stop() {
  // A second call, such as the destructor's after an explicit stop, finds the thread already
  // joined and does nothing.
  if (!thread_.joinable()) return;
  {
    // Setting the flag under the mutex keeps it from slipping in between the waiter's check and
    // its sleep, which would lose the notification.
    std::lock_guard lock(turn_->mutex);
    turn_->stopping = true;
  }
  turn_->changed.notify_all();
  const char wake = 1;
  // The byte is never read back, so the pipe stays readable and ends whichever wait comes next,
  // not just the current one.
  while (::write(wake_write_.get(), &wake, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  // Closed after the join, since the thread polls and accepts on this descriptor until it returns.
  listener_.close();
  ::unlink(path_.c_str());
}

void Endpoint::serve() {
  for (;;) {
    pollfd fds[2] = {{.fd = listener_.get(), .events = POLLIN, .revents = 0},
                     {.fd = wake_read_.get(), .events = POLLIN, .revents = 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      log("poll: " + os_error_text(errno));
      return;
    }
    // Checked before the listener, so a stop wins over connections that are still queued.
    if (fds[1].revents != 0) return;

    UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
      // Out of descriptors or similar: the pending connection stays queued, so do not spin.
      log("accept: " + os_error_text(errno));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    serve_connection(connection.get());
  }
}

void Endpoint::serve_connection(int connection) {
  // The user is checked before a single byte is read, so a stranger's message is neither parsed
  // nor waited for.
  const std::optional<uid_t> uid = peer_uid(connection);
  if (!uid) {
    log("refused a hand-off: cannot read the peer's credentials: " + os_error_text(errno));
    return;
  }
  if (*uid != ::getuid()) {
    log("refused a hand-off from uid " + std::to_string(*uid));
    return;
  }

  // One deadline covers header and data together: a header that takes 700 ms leaves 300 ms for the
  // rest.
  const Deadline deadline = std::chrono::steady_clock::now() + kMessageTimeout;
  const auto read_message_part = [&](char* data, std::size_t size) {
    Result<void> read = read_exact(connection, data, size, wake_read_.get(), deadline);
    // A peer that closed early and a stop of the endpoint end the read without a log line.
    if (!read && read.error().is(IoFault::os)) log(read.error().message);
    if (!read && read.error().is(IoFault::timed_out)) {
      log("dropped a hand-off that did not arrive whole within " +
          std::to_string(kMessageTimeout.count()) + " ms");
    }
    return read.has_value();
  };

  std::array<char, kHeaderSize> header_bytes{};
  if (!read_message_part(header_bytes.data(), header_bytes.size())) return;
  const Header header = decode_header(header_bytes);
  // The length comes from the peer, so it is bounded before it decides the size of the allocation.
  if (header.length > kMaxDataSize) {
    log("refused a hand-off of " + std::to_string(header.length) + " bytes (the limit is " +
        std::to_string(kMaxDataSize) + ")");
    return;
  }
  std::string data(header.length, '\0');
  if (!read_message_part(data.data(), data.size())) return;
  // A launch that gave up has closed its socket and reported no answer; running its hand-off now
  // would contradict that.
  if (peer_hung_up(connection)) {
    log("dropped a hand-off whose launch stopped waiting for it");
    return;
  }

  // A message with another tag runs nothing but is still acknowledged. A hand-off cut short by a
  // stop gets no answer, so its sender sees the connection close.
  if (header.tag == kHandoffTag && !run_on_ui(decode_handoff_data(data))) return;
  if (auto sent = write_all(connection, std::string_view(encode_u32(kAcknowledgement).data(), 4));
      !sent) {
    log(sent.error().message);
  }
}

bool Endpoint::run_on_ui(Handoff handoff) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(turn_->mutex);
    ticket = ++turn_->posted;
  }
  // The task holds copies of the turn and the callback instead of this endpoint, because it may
  // run after a stop has ended the wait.
  post_([turn = turn_, on_handoff = on_handoff_, ticket, handoff = std::move(handoff)]() mutable {
    on_handoff(std::move(handoff.args), std::move(handoff.cwd));
    {
      std::lock_guard lock(turn->mutex);
      turn->handled = ticket;
    }
    turn->changed.notify_all();
  });
  std::unique_lock lock(turn_->mutex);
  // Either condition ends the wait; the return value tells them apart, and a callback that
  // finished counts as run even if a stop came too.
  turn_->changed.wait(lock, [&] { return turn_->handled == ticket || turn_->stopping; });
  return turn_->handled == ticket;
}

}  // namespace tarvuno::single_instance::posix
