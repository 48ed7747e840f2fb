// Seam: the contract only; the lock and the hand-off are posix/'s (with linux/) or win32/'s.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::single_instance {

using HandoffCallback = std::function<void(std::vector<std::string> args, std::string cwd)>;
// Hands a task to the UI thread; tasks run in the order posted.
using PostToUi = std::function<void(std::function<void()>)>;

enum class Role {
  first,          // holds the lock and takes hand-offs
  handed_over,    // another shell runs and has been given this launch's directory and arguments
  ordinary,       // another shell holds the lock but does not listen yet: run without the guard
  not_answering,  // another shell listens but did not take the hand-off within kHandoffTimeout
};

// This launch's share of the login's single instance.
class Guard {
 public:
  virtual ~Guard() = default;

  virtual Role role() const = 0;
  // Stops taking hand-offs, removes the endpoint and releases the lock; later calls do nothing.
  // A hand-off the UI thread has not run yet is dropped and its sender gets no answer.
  virtual void release() = 0;
};

// Claims the single instance of `identifier` for this login, on the UI thread. The first
// instance runs `on_handoff` on the UI thread for each hand-off, one at a time in arrival order,
// and answers the sender once it has returned: through `post` where hand-offs arrive on a thread
// of their own (POSIX), directly where they arrive as messages to a window of the UI thread
// (Windows, which also wants `release` called there). A later launch sends its directory and
// arguments and gets `Role::handed_over`; the caller then ends the process. A running shell that
// does not answer in time (frozen, or far behind) gives `Role::not_answering`: the caller then
// ends the process too, with nothing started, and says why.
Result<std::unique_ptr<Guard>> claim_instance(std::string_view identifier, PostToUi post,
                                              HandoffCallback on_handoff);

}  // namespace tarvuno::single_instance
