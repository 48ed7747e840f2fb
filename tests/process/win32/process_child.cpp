// A Windows child for the runner's tests, taking the actions of the POSIX one (out, err, lines,
// err-lines, read-stdin, save-stdin, env, cwd, touch, sleep-ms, exit, listen, accept, connect)
// with these differences:
//   lines N / err-lines N   write the N lines in writes of about 64 KiB
//   exit N              exit with the 32-bit code N, also given in hex ("0xC0000005")
//   args ARG...         print each later argument as hex, one a line, first as
//                       CommandLineToArgvW reads the command line, then after a line "--" as
//                       the C runtime does; no action follows
// Standard streams are binary: a line feed is written as it is.
// winsock2.h before windows.h, which would bring the old winsock.
#include <winsock2.h>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <ws2tcpip.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/win32/wide.hpp"
#include "process/hex_text.hpp"

namespace {

using tarvuno::process::testing::from_hex;
using tarvuno::process::testing::hex;
using tarvuno::win32::from_wide;
using tarvuno::win32::to_wide;

void write_once(DWORD stream, const std::string& bytes) {
  DWORD written = 0;
  if (!WriteFile(GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                 nullptr) ||
      written != bytes.size()) {
    ExitProcess(100);
  }
}

// "line 0\n", "line 1\n"... in writes of about 64 KiB: a write per line would cost a round trip
// to the Wine server each.
void write_lines(DWORD stream, long count) {
  std::string chunk;
  for (long line = 0; line < count; ++line) {
    chunk += "line " + std::to_string(line) + "\n";
    if (chunk.size() >= 65536 || line + 1 == count) {
      write_once(stream, chunk);
      chunk.clear();
    }
  }
}

std::string read_stdin() {
  std::string bytes;
  char buffer[65536];
  DWORD count = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) &&
         count > 0) {
    bytes.append(buffer, count);
  }
  return bytes;
}

void print_arguments(int first, int wargc, wchar_t** wargv) {
  int count = 0;
  wchar_t** parsed = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = first; i < count; ++i) std::printf("%s\n", hex(from_wide(parsed[i])).c_str());
  LocalFree(parsed);
  std::printf("--\n");
  for (int i = first; i < wargc; ++i) std::printf("%s\n", hex(from_wide(wargv[i])).c_str());
}

// A TCP socket on `address` (numeric) and `port`, listening or connected; exits on failure.
SOCKET tcp_socket(const std::string& address, const std::string& port, bool listening) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), port.c_str(), &hints, &found) != 0) ExitProcess(102);
  const SOCKET socket = ::socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
  const int done = listening ? bind(socket, found->ai_addr, static_cast<int>(found->ai_addrlen))
                             : connect(socket, found->ai_addr, static_cast<int>(found->ai_addrlen));
  freeaddrinfo(found);
  if (socket == INVALID_SOCKET || done != 0 || (listening && listen(socket, 8) != 0)) {
    ExitProcess(103);
  }
  return socket;
}

int port_of(SOCKET socket) {
  sockaddr_storage address{};
  int size = sizeof address;
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(address).sin_port);
}

}  // namespace

int wmain(int argc, wchar_t** wargv) {
  for (FILE* stream : {stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
  WSADATA winsock{};
  WSAStartup(MAKEWORD(2, 2), &winsock);
  SOCKET listener = INVALID_SOCKET;
  std::string last_port = "0";
  for (int i = 1; i < argc; ++i) {
    const std::string action = from_wide(wargv[i]);
    const std::string operand = i + 1 < argc ? from_wide(wargv[i + 1]) : "";
    if (action == "out" || action == "err") {
      std::fflush(stdout);
      write_once(action == "out" ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, from_hex(operand));
      ++i;
    } else if (action == "lines" || action == "err-lines") {
      std::fflush(stdout);
      write_lines(action == "lines" ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE,
                  std::atol(operand.c_str()));
      ++i;
    } else if (action == "read-stdin") {
      std::printf("%zu\n", read_stdin().size());
    } else if (action == "save-stdin") {
      const std::string bytes = read_stdin();
      HANDLE file = CreateFileW(to_wide(operand).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
      CloseHandle(file);
      ++i;
    } else if (action == "env") {
      wchar_t value[32768];
      const DWORD length = GetEnvironmentVariableW(to_wide(operand).c_str(), value, 32768);
      std::printf("%s\n", length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND
                              ? "<unset>"
                              : from_wide(std::wstring_view(value, length)).c_str());
      ++i;
    } else if (action == "cwd") {
      wchar_t path[32768];
      const DWORD length = GetCurrentDirectoryW(32768, path);
      std::printf("%s\n", from_wide(std::wstring_view(path, length)).c_str());
    } else if (action == "touch") {
      std::fflush(stdout);
      CloseHandle(CreateFileW(to_wide(operand).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
      ++i;
    } else if (action == "sleep-ms") {
      std::fflush(stdout);
      Sleep(static_cast<DWORD>(std::atol(operand.c_str())));
      ++i;
    } else if (action == "exit") {
      std::fflush(stdout);
      std::fflush(stderr);
      ExitProcess(static_cast<UINT>(std::strtoul(operand.c_str(), nullptr, 0)));
    } else if (action == "listen") {
      const std::string port = i + 2 < argc ? from_wide(wargv[i + 2]) : "0";
      listener = tcp_socket(operand, port == "-" ? last_port : port, true);
      last_port = std::to_string(port_of(listener));
      std::printf("%s\n", last_port.c_str());
      std::fflush(stdout);
      i += 2;
    } else if (action == "accept") {
      if (accept(listener, nullptr, nullptr) == INVALID_SOCKET) return 104;
    } else if (action == "connect") {
      tcp_socket("127.0.0.1", operand, false);
      std::printf("connected\n");
      std::fflush(stdout);
      ++i;
    } else if (action == "args") {
      print_arguments(i + 1, argc, wargv);
      break;
    } else {
      std::fprintf(stderr, "unknown action %s\n", action.c_str());
      return 101;
    }
  }
  std::fflush(stdout);
  return 0;
}
