/*
 * Reduces the list of loopback listeners on the frontend's port to one answer: a holder outside
 * the backend's process tree is an error, an empty list is Nobody, the rest is Backend.
 */
#include "app/frontend_owner.hpp"

#include <string>

#include "process/port_holders.hpp"

namespace tarvuno::app {

Result<FrontendOwner> frontend_owner(const Url& frontend, std::uint32_t backend) {
  const std::string port = std::to_string(frontend.port());
  auto holders = process::loopback_listeners(frontend.port(), backend);
  if (!holders) {
    // Carries no FrontendTaken kind, which is how the startup tells PortUnknown from PortTaken.
    return fail("cannot tell which program holds port " + port + ": " + holders.error().message);
  }
  for (const process::PortHolder& holder : *holders) {
    // One outside holder fails the call even when the backend listens on the port too.
    if (holder.in_tree) continue;
    const std::string program = holder.pid
                                    ? holder.program + " (pid " + std::to_string(*holder.pid) + ")"
                                    : "a process this user cannot see";
    return fail(FrontendTaken::Taken, "port " + port + " is held by another program: " + program +
                                          ", listening on " + holder.address);
  }
  return holders->empty() ? FrontendOwner::Nobody : FrontendOwner::Backend;
}

}  // namespace tarvuno::app
