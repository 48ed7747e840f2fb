#pragma once

#include <optional>
#include <string>

#include "core/posix/unique_fd.hpp"
#include "core/result.hpp"

namespace tarvuno::single_instance::posix {

// An exclusive flock on a file; the system drops it when the process dies. The file itself
// stays, because removing a locked file lets two launches lock two different files.
class InstanceLock {
 public:
  // nullopt when another process holds the lock.
  static Result<std::optional<InstanceLock>> try_acquire(const std::string& path);

  void release() { fd_.close(); }

 private:
  explicit InstanceLock(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace tarvuno::single_instance::posix
