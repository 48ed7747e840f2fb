#pragma once

#include <httplib.h>
#include <sys/socket.h>

namespace demo {

// The demo servers listen on fixed ports and must take them again at once when restarted, while
// connections of the run before still wait out TIME_WAIT there. The library's default on Linux
// (SO_REUSEPORT alone) would refuse that, and would let a second live server share the port.
inline void reuse_address(httplib::Server& server) {
  server.set_socket_options([](socket_t socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

}  // namespace demo
