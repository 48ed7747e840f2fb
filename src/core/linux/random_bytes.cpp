/*
 * Fills the span by asking getrandom again for the rest after a short read or an interrupted call;
 * an empty span succeeds without a call.
 */
#include "core/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>

#include "core/os_error.hpp"

namespace tarvuno {

Result<void> random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace tarvuno
