#pragma once

#include <memory>
#include <string>
#include <thread>

#include "core/posix/unique_fd.hpp"
#include "core/result.hpp"
#include "single_instance/guard.hpp"
#include "single_instance/handoff.hpp"

namespace tarvuno::single_instance::posix {

// The first instance's listening socket and the thread that serves it: one connection at a
// time, in the order they were accepted, each answered only after the UI thread has run the
// hand-off callback. Only peers of our own uid are heard, and each has a second to send
// its whole message.
class Endpoint {
 public:
  // Replaces a stale socket file at `path`; the caller holds the instance lock.
  static Result<std::unique_ptr<Endpoint>> listen(std::string path, PostToUi post,
                                                  HandoffCallback on_handoff);
  ~Endpoint();

  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Ends the thread, closes the socket and removes its file. Any thread but the one serving.
  void stop();

 private:
  struct Turn;

  Endpoint(std::string path, UniqueFd listener, UniqueFd wake_read, UniqueFd wake_write,
           PostToUi post, HandoffCallback on_handoff);

  void serve();
  void serve_connection(int connection);
  // False when the endpoint stopped before the UI thread ran the callback.
  bool run_on_ui(Handoff handoff);

  std::string path_;
  UniqueFd listener_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  PostToUi post_;
  HandoffCallback on_handoff_;
  std::shared_ptr<Turn> turn_;
  std::thread thread_;
};

}  // namespace tarvuno::single_instance::posix
