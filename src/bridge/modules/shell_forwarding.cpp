/*
 * Turns the events of a running command into JSON messages and pushes them to the page's callback
 * stream. The loop takes events off the channel one at a time, drops a terminated child's table
 * entry, then builds and pushes the message. Output lines take a shorter path that escapes them by
 * hand, and the other events go through a JSON value.
 */
#include "bridge/modules/shell_forwarding.hpp"

#include <type_traits>

#include "core/json_decode.hpp"
#include "text/encoding.hpp"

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

// The message of an output line, written directly: it is the one made for every line a child
// prints. The runner's lines are UTF-8; one that is not would go the general way, which
// replaces what is not.
std::string line_message(std::string_view event, std::string_view line) {
  // The escaping below copies bytes of 0x80 and above unchanged, which gives valid JSON only if
  // the line is UTF-8.
  if (!text::is_utf8(line)) return message(event, std::string(line));
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string text;
  // 25 characters of fixed text, with a few to spare for escapes.
  text.reserve(line.size() + event.size() + 32);
  text += R"({"event":")";
  text += event;
  text += R"(","payload":")";
  for (const char c : line) {
    switch (c) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          text += "\\u00";
          text += kHex[static_cast<unsigned char>(c) >> 4];
          text += kHex[static_cast<unsigned char>(c) & 0xF];
        } else {
          text += c;
        }
    }
  }
  text += "\"}";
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
          return line_message("Stdout", item.line);
        } else if constexpr (std::is_same_v<Item, process::Stderr>) {
          return line_message("Stderr", item.line);
        } else if constexpr (std::is_same_v<Item, process::ErrorEvent>) {
          return message("Error", item.message);
        } else {
          // Makes a new event type without a branch fail to compile.
          static_assert(std::is_same_v<Item, process::Terminated>);
          json::Json payload = json::Json::object();
          // Both keys are present in the payload, with null for the one that has no number.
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
    // Done even when the page has stopped listening, so the table does not keep a child that has
    // ended. The serial protects a newer child with the same pid.
    if (std::holds_alternative<process::Terminated>(*event)) table.remove(pid, serial);
    if (listening) listening = stream.push(child_event_message(*event));
  }
}

}  // namespace tarvuno::bridge::shell
