#pragma once

#include <string>
#include <string_view>

namespace tarvuno::single_instance {

// The per-login objects of the guard, named after the application identifier. A Unix socket
// needs no window class, so the "-sic" name has no POSIX counterpart.
struct Names {
  std::string lock;      // "<identifier>-sim"
  std::string endpoint;  // "<identifier>-siw"
};

Names names_for(std::string_view identifier);

}  // namespace tarvuno::single_instance
