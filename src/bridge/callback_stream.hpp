#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvuno::host {
class Window;
}

namespace tarvuno::bridge {

// Calls one page callback with a sequence of values, in order, without one evaluation per
// value: a value pushed while no evaluation is in flight goes out at once, and whatever is
// pushed while one is in flight goes out together in the next one (reply_batch_script), as soon
// as the page has run the previous. Only the document that asked hears the values; once it is
// gone, every later value is dropped.
class CallbackStream : public std::enable_shared_from_this<CallbackStream> {
 public:
  // At most this many values, or about this many bytes, wait for the next evaluation; a push
  // beyond waits for the page, which slows the producer rather than piling its output up in
  // memory. It also bounds how long one evaluation keeps a slow page from its own work.
  static constexpr std::size_t kMaxQueuedValues = 1024;
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{1} << 20;

  static std::shared_ptr<CallbackStream> create(std::shared_ptr<host::Window> window,
                                                std::uint64_t document, std::uint64_t callback);

  CallbackStream(const CallbackStream&) = delete;
  CallbackStream& operator=(const CallbackStream&) = delete;

  // Hands one value (compact JSON text) to the page. False, with the value dropped, once the
  // page can no longer hear it. One producer at a time; never on the UI thread, where waiting
  // for the page would wait on itself.
  bool push(std::string json);

 private:
  CallbackStream(std::shared_ptr<host::Window> window, std::uint64_t document,
                 std::uint64_t callback);

  // Evaluates one batch; the page's answer takes the next.
  void send(std::vector<std::string> batch);
  void evaluated(bool ran);

  const std::shared_ptr<host::Window> window_;
  const std::uint64_t document_;
  const std::uint64_t callback_;

  std::mutex mutex_;
  std::condition_variable room_;
  std::vector<std::string> queued_;
  std::size_t queued_bytes_ = 0;
  bool in_flight_ = false;
  bool gone_ = false;
};

}  // namespace tarvuno::bridge
