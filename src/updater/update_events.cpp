/*
 * Builds the JSON payloads of the update events and the texts of the built-in prompt. These are
 * pure functions of their arguments; sending the events and showing the prompt is left to the
 * flows.
 */
#include "updater/update_events.hpp"

#include "text/encoding.hpp"

namespace tarvuno::updater {

json::Json status_payload(std::string_view status, std::optional<std::string> error) {
  json::Json payload = json::Json::object();
  payload["status"] = status;
  if (error && !text::is_utf8(*error)) error = text::Encoding::utf8().decode(*error);
  // The key is written even without an error, as null, so a listener finds the same fields in
  // every status.
  payload["error"] = error ? json::Json(*error) : json::Json(nullptr);
  return payload;
}

json::Json progress_payload(std::uint64_t chunk_length,
                            std::optional<std::uint64_t> content_length) {
  json::Json payload = json::Json::object();
  payload["chunkLength"] = chunk_length;
  payload["contentLength"] = content_length ? json::Json(*content_length) : json::Json(nullptr);
  return payload;
}

json::Json available_payload(const UpdateDescription& update) {
  json::Json payload = json::Json::object();
  payload["version"] = update.version.to_string();
  payload["date"] = update.date ? json::Json(update.date->to_display_text()) : json::Json(nullptr);
  payload["body"] = update.body.value_or("");
  return payload;
}

std::string prompt_title(std::string_view product_name) {
  return "A new version of " + std::string(product_name) + " is available! ";
}

// Version 2.0.0 over 1.9.0 reads "<product> 2.0.0 is now available -- you have 1.9.0."; without
// notes the text ends right after the "Release Notes:" heading.
std::string prompt_message(std::string_view product_name, const UpdateDescription& update) {
  return std::string(product_name) + " " + update.version.to_string() +
         " is now available -- you have " + update.current_version.to_string() +
         ".\n\nWould you like to install it now?\n\nRelease Notes:\n" + update.body.value_or("");
}

}  // namespace tarvuno::updater
