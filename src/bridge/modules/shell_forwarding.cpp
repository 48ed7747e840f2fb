#include "bridge/modules/shell_forwarding.hpp"

#include <type_traits>

#include "core/json_decode.hpp"

namespace tarvuno::bridge::shell {
namespace {

std::string message(std::string_view event, const json::Json& payload) {
  std::string text = R"({"event":")";
  text += event;
  text += R"(","payload":)";
  text += json::dump(payload);
  text += '}';
  return text;
}

json::Json optional_number(const std::optional<std::int32_t>& number) {
  return number ? json::Json(*number) : json::Json(nullptr);
}

}  // namespace

std::string child_event_message(const process::CommandEvent& event) {
  return std::visit(
      [](const auto& item) {
        using Item = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<Item, process::Stdout>) {
          return message("Stdout", item.line);
        } else if constexpr (std::is_same_v<Item, process::Stderr>) {
          return message("Stderr", item.line);
        } else if constexpr (std::is_same_v<Item, process::ErrorEvent>) {
          return message("Error", item.message);
        } else {
          static_assert(std::is_same_v<Item, process::Terminated>);
          json::Json payload = json::Json::object();
          payload["code"] = optional_number(item.code);
          payload["signal"] = optional_number(item.signal);
          return message("Terminated", payload);
        }
      },
      event);
}

void forward_child_events(runtime::Receiver<process::CommandEvent> events, ChildTable& table,
                          std::uint32_t pid, std::uint64_t serial, CallbackStream& stream) {
  bool listening = true;
  while (std::optional<process::CommandEvent> event = events.recv()) {
    if (std::holds_alternative<process::Terminated>(*event)) table.remove(pid, serial);
    if (listening) listening = stream.push(child_event_message(*event));
  }
}

}  // namespace tarvuno::bridge::shell
