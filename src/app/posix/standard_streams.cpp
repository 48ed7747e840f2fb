/*
 * Checks descriptors 0 to 2 and puts the null device on each closed one.
 */
#include "app/standard_streams.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace tarvuno::app {

void secure_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // `open` takes the lowest free number, so going upward it normally returns `fd` itself.
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tarvuno::app
