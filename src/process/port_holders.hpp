// Seam: declarations only; reading the system's tables of sockets and processes is the system's
// (linux/, win32/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::process {

// A listening TCP socket and the program that holds it.
struct PortHolder {
  std::string address;               // where it listens: "127.0.0.1:9990", "[::]:9990"
  std::optional<std::uint32_t> pid;  // none when this user cannot see the process
  std::string program;               // the process's name, when it is seen
  bool in_tree = false;              // held by the tree's root process or one of its descendants
};

// The listening TCP sockets on `port` that a connection to the loopback address can reach (bound
// to a loopback address or to every address, over IPv4 or IPv6), each with the process holding
// it and whether that process is `root` or descends from it. Connected sockets do not count.
Result<std::vector<PortHolder>> loopback_listeners(std::uint16_t port, std::uint32_t root);

}  // namespace tarvuno::process
