// A child for the runner's tests. Its arguments are actions, done in order:
//   out HEX / err HEX   write the bytes in one write() to stdout / stderr
//   lines N / err-lines N   write N short lines to stdout / stderr through stdio
//   read-stdin          read stdin to its end, then print the number of bytes read
//   save-stdin PATH     read stdin to its end and write what it read to the file PATH
//   env NAME            print the variable's value, or "<unset>"
//   cwd                 print the working directory
//   fds                 print every open descriptor above 2, one per line
//   touch PATH          create the file PATH
//   sleep-ms N          sleep N milliseconds
//   raise N             raise signal N
//   exit N              exit with code N
//   listen ADDRESS PORT listen on TCP ADDRESS:PORT (0: any port, -: the last one's) and print
//                       the port; the socket stays open
//   accept              take one connection on the last listening socket and keep it
//   connect PORT        connect to 127.0.0.1:PORT, keep the connection and print "connected"
// Without an exit action it exits with 0.
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "process/hex_text.hpp"

namespace {

using tarvuno::process::testing::from_hex;

void write_once(int fd, const std::string& bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::exit(100);
  }
}

void print_open_descriptors() {
  DIR* directory = opendir("/proc/self/fd");
  const int own = dirfd(directory);
  while (const dirent* entry = readdir(directory)) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd > 2 && fd != own) std::printf("%d\n", fd);
  }
  closedir(directory);
}

// A TCP socket on `address` (numeric) and `port`, listening or connected; exits on failure.
int tcp_socket(const char* address, const std::string& port, bool listening) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address, port.c_str(), &hints, &found) != 0) std::exit(102);
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int done = listening ? ::bind(fd, found->ai_addr, found->ai_addrlen)
                             : ::connect(fd, found->ai_addr, found->ai_addrlen);
  ::freeaddrinfo(found);
  if (fd < 0 || done != 0 || (listening && ::listen(fd, 8) != 0)) std::exit(103);
  return fd;
}

int port_of(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(address).sin_port);
}

}  // namespace

int main(int argc, char** argv) {
  int listener = -1;
  std::string last_port = "0";
  for (int i = 1; i < argc; ++i) {
    const std::string_view action = argv[i];
    const char* operand = i + 1 < argc ? argv[i + 1] : "";
    if (action == "out" || action == "err") {
      std::fflush(stdout);
      write_once(action == "out" ? STDOUT_FILENO : STDERR_FILENO, from_hex(operand));
      ++i;
    } else if (action == "lines" || action == "err-lines") {
      FILE* stream = action == "lines" ? stdout : stderr;
      for (long line = 0, count = std::atol(operand); line < count; ++line) {
        std::fprintf(stream, "line %ld\n", line);
      }
      std::fflush(stream);
      ++i;
    } else if (action == "read-stdin") {
      char buffer[65536];
      long total = 0;
      for (ssize_t count; (count = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
        total += count;
      }
      std::printf("%ld\n", total);
    } else if (action == "save-stdin") {
      std::string bytes;
      char buffer[65536];
      for (ssize_t count; (count = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(count));
      }
      const int file = ::open(operand, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
      write_once(file, bytes);
      ::close(file);
      ++i;
    } else if (action == "env") {
      const char* value = std::getenv(operand);
      std::printf("%s\n", value == nullptr ? "<unset>" : value);
      ++i;
    } else if (action == "cwd") {
      char path[4096];
      std::printf("%s\n", getcwd(path, sizeof path));
    } else if (action == "fds") {
      print_open_descriptors();
    } else if (action == "touch") {
      std::fflush(stdout);
      ::close(::open(operand, O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
      ++i;
    } else if (action == "sleep-ms") {
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(operand)));
      ++i;
    } else if (action == "raise") {
      std::fflush(stdout);
      ::raise(std::atoi(operand));
      ++i;
    } else if (action == "exit") {
      std::fflush(stdout);
      return std::atoi(operand);
    } else if (action == "listen") {
      const std::string port = i + 2 < argc ? argv[i + 2] : "0";
      listener = tcp_socket(operand, port == "-" ? last_port : port, true);
      last_port = std::to_string(port_of(listener));
      std::printf("%s\n", last_port.c_str());
      std::fflush(stdout);
      i += 2;
    } else if (action == "accept") {
      if (::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) < 0) return 104;
    } else if (action == "connect") {
      tcp_socket("127.0.0.1", operand, false);
      std::printf("connected\n");
      std::fflush(stdout);
      ++i;
    } else {
      std::fprintf(stderr, "unknown action %s\n", argv[i]);
      return 101;
    }
  }
  return 0;
}
