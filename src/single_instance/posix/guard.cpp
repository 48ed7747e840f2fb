/*
 * Decides what a launch is by trying the instance lock. The holder of the lock starts the endpoint
 * and becomes the first instance; any other launch sends its directory and arguments to that
 * endpoint, and the delivery result picks its role. The guard returned carries the role and, for
 * the first instance, the lock and the endpoint, which it gives up in a fixed order.
 */
#include "single_instance/guard.hpp"

#include <optional>

#include "single_instance/handoff.hpp"
#include "single_instance/names.hpp"
#include "single_instance/posix/endpoint.hpp"
#include "single_instance/posix/instance_lock.hpp"
#include "single_instance/posix/launch_info.hpp"
#include "single_instance/posix/private_directory.hpp"
#include "single_instance/posix/sender.hpp"

namespace tarvuno::single_instance {

namespace {

class PosixGuard final : public Guard {
 public:
  PosixGuard(Role role, std::optional<posix::InstanceLock> lock,
             std::unique_ptr<posix::Endpoint> endpoint)
      : role_(role), lock_(std::move(lock)), endpoint_(std::move(endpoint)) {}
  ~PosixGuard() override { release(); }

  Role role() const override { return role_; }

  void release() override {
    // The endpoint goes before the lock. Stopping it removes the socket file, and with the lock
    // already free that file could belong to the next first instance.
    if (endpoint_) endpoint_->stop();
    endpoint_.reset();
    if (lock_) lock_->release();
    lock_.reset();
  }

 private:
  Role role_;
  std::optional<posix::InstanceLock> lock_;
  std::unique_ptr<posix::Endpoint> endpoint_;
};

// These roles own neither lock nor endpoint, so releasing such a guard does nothing.
std::unique_ptr<Guard> guard_of(Role role) {
  return std::make_unique<PosixGuard>(role, std::nullopt, nullptr);
}

Result<std::unique_ptr<Guard>> hand_over(const std::string& endpoint_path) {
  const std::vector<std::string> args = TRY(posix::command_line_arguments());
  const std::string data = encode_handoff_data(posix::current_directory(), args);

  auto delivery = posix::send_message(endpoint_path, kHandoffTag, data,
                                      std::chrono::steady_clock::now() + kHandoffTimeout);
  // The running shell answered but lost the message (it may be ending): this launch fails with
  // the reason rather than end as if it had handed over.
  if (!delivery) return std::unexpected(delivery.error());
  switch (*delivery) {
    // The lock is taken but nobody could be reached, as when the first instance has not started
    // listening yet or has just stopped; this launch then runs unguarded.
    case posix::Delivery::no_endpoint:
      return guard_of(Role::ordinary);
    case posix::Delivery::unanswered:
      return guard_of(Role::not_answering);
    case posix::Delivery::acknowledged:
      break;
  }
  return guard_of(Role::handed_over);
}

}  // namespace

Result<std::unique_ptr<Guard>> claim_instance(std::string_view identifier, PostToUi post,
                                              HandoffCallback on_handoff) {
  const std::string directory = TRY(posix::private_directory_for(identifier));
  const Names names = names_for(identifier);
  const std::string endpoint_path = directory + "/" + names.endpoint;

  std::optional<posix::InstanceLock> lock =
      TRY(posix::InstanceLock::try_acquire(directory + "/" + names.lock));
  // An empty optional means that another launch holds the lock; a failure to open or lock the file
  // has already returned as an error.
  if (!lock) return hand_over(endpoint_path);

  auto endpoint =
      TRY(posix::Endpoint::listen(endpoint_path, std::move(post), std::move(on_handoff)));
  return std::unique_ptr<Guard>(
      std::make_unique<PosixGuard>(Role::first, std::move(lock), std::move(endpoint)));
}

}  // namespace tarvuno::single_instance
