/*
 * Ends a launch whose hand-off went unanswered: it logs the timeout, shows an error dialog worded
 * for the product, then leaves through the process runner with a non-zero code.
 */
#include "single_instance/not_answering.hpp"

#include <cstdio>

#include "dialog/message_dialog.hpp"
#include "process/runner.hpp"
#include "single_instance/handoff.hpp"

namespace tarvuno::single_instance {

std::string not_answering_message(std::string_view product) {
  const std::string name(product);
  return name + " is already running but is not answering.\nWait a moment and start " + name +
         " again, or end the running " + name + " first.";
}

void leave_not_answering(std::string_view product) {
  std::fprintf(stderr,
               "single-instance: the running shell did not take this launch's hand-off within %lld "
               "seconds; this launch ends without starting\n",
               static_cast<long long>(kHandoffTimeout.count()));
  // Puts the log line out before the dialog and the exit that follow it.
  std::fflush(stderr);
  (void)dialog::render_before_event_loop(
      dialog::MessageDialog::create(std::string(product), not_answering_message(product))
          .set_kind(dialog::Kind::Error));
  process::kill_all_and_exit(kNotAnsweringExitCode);
}

}  // namespace tarvuno::single_instance
