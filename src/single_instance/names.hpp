#pragma once

#include <string>
#include <string_view>

namespace tarvuno::single_instance {

// The per-login objects of the guard, named after the application identifier: on Windows a
// mutex and a hidden window (its title and class), on POSIX a lock file and a socket, which
// needs no class name.
struct Names {
  std::string lock;          // "<identifier>-sim"
  std::string endpoint;      // "<identifier>-siw"
  std::string window_class;  // "<identifier>-sic"
};

Names names_for(std::string_view identifier);

}  // namespace tarvuno::single_instance
