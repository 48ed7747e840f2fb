/*
 * Serialises one answer and evaluates it as a reply script in the window that asked. Success and
 * error differ only in the callback id, and both pass through the same check that drops later
 * answers.
 */
#include "bridge/resolver.hpp"

#include <cstdio>
#include <cstdlib>

#include "bridge/json_error.hpp"
#include "bridge/reply_script.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {

Resolver::Resolver(std::shared_ptr<host::Window> window, std::uint64_t callback,
                   std::uint64_t error)
    : window_(std::move(window)), callback_(callback), error_(error) {}

void Resolver::resolve(const json::Json& value) {
  answer(callback_, value);
}

void Resolver::reject(const json::Json& value) {
  answer(error_, value);
}

void Resolver::answer(std::uint64_t callback_id, const json::Json& value) {
  if (answered_) return;
  answered_ = true;
  std::string text;
  try {
    text = value.dump();
  } catch (const json::Json::exception& error) {
    // A value that cannot be serialised turns even a success into an error reply, so the page's
    // call still ends.
    callback_id = error_;
    try {
      text = json::Json(json_error_text(error)).dump();
    } catch (const json::Json::exception&) {
      // Not even the error's text could be serialised, so there is no reply left to send.
      std::fputs("unable to serialize response string to json\n", stderr);
      std::abort();
    }
  }
  // The page learns nothing more when its window is gone; there is nobody left to tell.
  (void)window_->eval(reply_script(callback_id, text));
}

}  // namespace tarvuno::bridge
