/*
 * Delivers one message over a fresh connection and sorts the ways it can go wrong. Failing to
 * connect means no endpoint, running out of time at any stage means unanswered, and losing the
 * connection or getting a wrong answer once connected is an error. The send limit has to be set
 * before connecting, because it bounds the connect too.
 */
#include "single_instance/posix/sender.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/os_error.hpp"
#include "core/posix/unique_fd.hpp"
#include "single_instance/handoff.hpp"

namespace tarvuno::single_instance::posix {

namespace {

// Bounds the blocking connect (a listener whose queue is full) and writes (a listener that reads
// nothing) by the time left until `deadline`.
Result<void> limit_sending(int socket, Deadline deadline) {
  // Never below one microsecond: a zero timeval would mean no limit at all, just when the deadline
  // has passed.
  const auto left = std::max(
      std::chrono::ceil<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()),
      std::chrono::microseconds(1));
  timeval timeout{};
  // 2,500,000 microseconds become 2 seconds and 500,000 microseconds.
  timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
  timeout.tv_usec = static_cast<suseconds_t>(left.count() % 1'000'000);
  if (::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
    return fail("cannot limit the socket's send time: " + os_error_text(errno));
  }
  return {};
}

}  // namespace

Result<Delivery> send_message(const std::string& path, std::uint32_t tag, std::string_view data,
                              Deadline deadline) {
  const sockaddr_un address = TRY(unix_address(path));

  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return fail("cannot create a socket: " + os_error_text(errno));
  TRY(limit_sending(socket.get(), deadline));
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // A listener that does not accept: its queue stayed full for the whole wait.
    if (errno == EAGAIN) return Delivery::unanswered;
    return Delivery::no_endpoint;
  }
  // Checked only once connected, so with no endpoint even an oversized message gives no_endpoint
  // rather than an error.
  if (data.size() > kMaxDataSize) {
    return fail("the hand-off of " + std::to_string(data.size()) + " bytes exceeds the limit of " +
                std::to_string(kMaxDataSize));
  }

  if (auto sent = write_all(socket.get(), encode_message(tag, data)); !sent) {
    if (sent.error().is(IoFault::timed_out)) return Delivery::unanswered;
    return fail("sending the hand-off failed: " + sent.error().message);
  }
  std::array<char, 4> answer{};
  // There is no wake descriptor here, so only the answer, a closed connection, a fault or the
  // deadline ends the wait.
  if (auto read = read_exact(socket.get(), answer.data(), answer.size(), -1, deadline); !read) {
    if (read.error().is(IoFault::timed_out)) return Delivery::unanswered;
    return fail("the running shell did not acknowledge the hand-off: " + read.error().message);
  }
  // Bytes arriving are not enough; only the agreed value shows that the hand-off was handled.
  if (decode_u32(answer.data()) != kAcknowledgement) {
    return fail("the running shell answered the hand-off with " +
                std::to_string(decode_u32(answer.data())));
  }
  return Delivery::acknowledged;
}

}  // namespace tarvuno::single_instance::posix
