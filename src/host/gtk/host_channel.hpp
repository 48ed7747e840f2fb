#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvuno::host::gtk {

// The host's private channel, from its scripts in the top-level document (host_world.js and,
// where the page console is logged, page_console_world.js) to the window: each text on it starts
// with one character that names its kind. The kinds are named here and nowhere else; the scripts
// receive them from `host_world_script` and `page_console_world_script`.
enum class ChannelKind : char {
  page_message = 'm',   // followed by a text the page posted through `window.ipc`
  pointer_press = 'd',  // the primary button alone went down
  pointer_move = 'v',   // the pointer moved
  page_console = 'c',   // followed by an entry of the page console (host/page_console.hpp)
};

// One text read off the channel.
struct ChannelText {
  ChannelKind kind;
  std::string page_text;  // page_message and page_console only
};

// The kind and content of `text`; nullopt for a text the host's script never sends.
std::optional<ChannelText> read_channel_text(std::string text);

// The host's private script, its kinds filled in as the object `kinds` it reads them from.
std::string host_world_script();
// The host's console script, filled in the same way.
std::string page_console_world_script();

}  // namespace tarvuno::host::gtk
