#include "single_instance/posix/sender.hpp"

#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "core/os_error.hpp"
#include "core/posix/unique_fd.hpp"
#include "single_instance/handoff.hpp"
#include "single_instance/posix/socket_io.hpp"

namespace tarvuno::single_instance::posix {

Result<Delivery> send_message(const std::string& path, std::uint32_t tag, std::string_view data) {
  const sockaddr_un address = TRY(unix_address(path));

  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return fail("cannot create a socket: " + os_error_text(errno));
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Delivery::no_endpoint;
  }
  if (data.size() > kMaxDataSize) {
    return fail("the hand-off of " + std::to_string(data.size()) + " bytes exceeds the limit of " +
                std::to_string(kMaxDataSize));
  }

  if (auto sent = write_all(socket.get(), encode_message(tag, data)); !sent) {
    return fail("sending the hand-off failed: " + sent.error().message);
  }
  std::array<char, 4> answer{};
  if (auto read = read_exact(socket.get(), answer.data(), answer.size()); !read) {
    return fail("the running shell did not acknowledge the hand-off: " + read.error().message);
  }
  if (decode_u32(answer.data()) != kAcknowledgement) {
    return fail("the running shell answered the hand-off with " +
                std::to_string(decode_u32(answer.data())));
  }
  return Delivery::acknowledged;
}

}  // namespace tarvuno::single_instance::posix
