#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/json_decode.hpp"

namespace tarvuno::host {
class Window;
}

namespace tarvuno::bridge {

// The answer to one bridge message: a reply script for the success or the error callback in the
// window the message came from. Usable from any thread; the first answer is the only one.
class Resolver {
 public:
  Resolver(std::shared_ptr<host::Window> window, std::uint64_t callback, std::uint64_t error);

  Resolver(Resolver&&) noexcept = default;
  Resolver& operator=(Resolver&&) noexcept = default;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  void resolve(const json::Json& value);
  void reject(const json::Json& value);
  // Rejects with the message text as a JSON string.
  void reject(const std::string& message) { reject(json::Json(message)); }

  const std::shared_ptr<host::Window>& window() const { return window_; }

 private:
  void answer(std::uint64_t callback_id, const json::Json& value);

  std::shared_ptr<host::Window> window_;
  std::uint64_t callback_;
  std::uint64_t error_;
  bool answered_ = false;
};

}  // namespace tarvuno::bridge
