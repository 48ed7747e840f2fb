#pragma once

#include <expected>
#include <string>
#include <utility>

namespace tarvuno {

// The one error type of the shell. `message` is the whole text a page or a log line sees;
// `kind` lets a subsystem tell its errors apart (an enum of its own, stored as int).
struct Error {
  int kind = 0;
  std::string message;

  template <class Kind>
  bool is(Kind k) const {
    return kind == static_cast<int>(k);
  }
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{0, std::move(message)});
}

template <class Kind>
std::unexpected<Error> fail(Kind kind, std::string message) {
  return std::unexpected(Error{static_cast<int>(kind), std::move(message)});
}

}  // namespace tarvuno
