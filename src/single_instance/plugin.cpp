/*
 * Turns the role that a claim yields into the fate of the launch: it either ends the process here
 * or keeps the guard until exit.
 */
#include "single_instance/plugin.hpp"

#include "host/window_host.hpp"
#include "process/runner.hpp"
#include "single_instance/not_answering.hpp"

namespace tarvuno::single_instance {

SingleInstancePlugin::SingleInstancePlugin(std::string identifier, std::string product,
                                           HandoffCallback on_handoff)
    : identifier_(std::move(identifier)),
      product_(std::move(product)),
      on_handoff_(std::move(on_handoff)) {}

Result<void> SingleInstancePlugin::setup(host::WindowHost& host) {
  // The closure owns a share of the host, so posting a hand-off cannot reach a destroyed one.
  return claim([host = host.shared_from_this()](std::function<void()> task) {
    host->post(std::move(task));
  });
}

Result<void> SingleInstancePlugin::claim(PostToUi post) {
  auto guard = TRY(claim_instance(identifier_, std::move(post), on_handoff_));
  if (guard->role() == Role::handed_over) process::kill_all_and_exit(0);
  if (guard->role() == Role::not_answering) leave_not_answering(product_);
  // Both the first instance and an ordinary launch get here and carry on starting.
  guard_ = std::move(guard);
  return {};
}

void SingleInstancePlugin::on_exit() {
  // There is no guard when the claim failed or never ran.
  if (guard_) guard_->release();
}

}  // namespace tarvuno::single_instance
