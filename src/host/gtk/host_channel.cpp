/*
 * Turns raw channel texts into typed records and writes the kind characters into the host's
 * script, both from `ChannelKind`, so the two ends agree on them.
 */
#include "host/gtk/host_channel.hpp"

#include "core/fatal.hpp"

extern const std::string_view kHostWorldScript;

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
};

constexpr std::string_view kKindsSlot = "__HOST_CHANNEL_KINDS__";

}  // namespace

std::optional<ChannelText> read_channel_text(std::string text) {
  if (text.empty()) return std::nullopt;
  // The cast takes any character; one that matches no case below ends in nullopt.
  const auto kind = static_cast<ChannelKind>(text.front());
  switch (kind) {
    case ChannelKind::page_message:
      return ChannelText{kind, text.substr(1)};
    case ChannelKind::pointer_press:
    case ChannelKind::pointer_move:
      // A pointer kind carries nothing more: "d" is read, "dx" is refused, while a bare "m" above
      // is a message with empty text.
      if (text.size() == 1) return ChannelText{kind, {}};
      break;
  }
  return std::nullopt;
}

std::string host_world_script() {
  std::string kinds = "{";
  for (const KindName& name : kKinds) {
    if (kinds.size() > 1) kinds += ", ";
    kinds += std::string(name.script_name) + ": '" + static_cast<char>(name.kind) + "'";
  }
  kinds += "}";
  std::string script(kHostWorldScript);
  // Only the first slot is filled, with {pageMessage: 'm', pointerPress: 'd', pointerMove: 'v'}.
  const std::size_t slot = script.find(kKindsSlot);
  CHECK(slot != std::string::npos, "gtk: the host's script has no place for its kinds");
  script.replace(slot, kKindsSlot.size(), kinds);
  return script;
}

}  // namespace tarvuno::host::gtk
