#include "host/gtk/host_channel.hpp"

#include "core/fatal.hpp"

extern const std::string_view kHostWorldScript;
extern const std::string_view kPageConsoleWorldScript;

namespace tarvuno::host::gtk {
namespace {

struct KindName {
  ChannelKind kind;
  std::string_view script_name;  // the key of the script's `kinds` object
};

constexpr KindName kKinds[] = {
    {ChannelKind::page_message, "pageMessage"},
    {ChannelKind::pointer_press, "pointerPress"},
    {ChannelKind::pointer_move, "pointerMove"},
    {ChannelKind::page_console, "pageConsole"},
};

constexpr std::string_view kKindsSlot = "__HOST_CHANNEL_KINDS__";

// `script` with the kinds filled in.
std::string with_kinds(std::string_view script) {
  std::string kinds = "{";
  for (const KindName& name : kKinds) {
    if (kinds.size() > 1) kinds += ", ";
    kinds += std::string(name.script_name) + ": '" + static_cast<char>(name.kind) + "'";
  }
  kinds += "}";
  std::string filled(script);
  const std::size_t slot = filled.find(kKindsSlot);
  CHECK(slot != std::string::npos, "gtk: a script of the host has no place for its kinds");
  filled.replace(slot, kKindsSlot.size(), kinds);
  return filled;
}

}  // namespace

std::optional<ChannelText> read_channel_text(std::string text) {
  if (text.empty()) return std::nullopt;
  const auto kind = static_cast<ChannelKind>(text.front());
  switch (kind) {
    case ChannelKind::page_message:
    case ChannelKind::page_console:
      return ChannelText{kind, text.substr(1)};
    case ChannelKind::pointer_press:
    case ChannelKind::pointer_move:
      if (text.size() == 1) return ChannelText{kind, {}};
      break;
  }
  return std::nullopt;
}

std::string host_world_script() {
  return with_kinds(kHostWorldScript);
}

std::string page_console_world_script() {
  return with_kinds(kPageConsoleWorldScript);
}

}  // namespace tarvuno::host::gtk
