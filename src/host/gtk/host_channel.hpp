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

// What the window host and its web-process extension (gtk_page_function_extension.cpp) say to
// each other: the extension keeps the page functions of each page's top-level document compiled
// and calls them when the host asks, so a call of a page function compiles nothing after its
// first one. The extension includes this header for these names alone, which need nothing
// linked.
namespace tarvuno::host::gtk::page_functions {

// The folder beside the shell's executable that holds the extension, alone.
inline constexpr const char* kFolder = "web-extensions";

// Extension to view, once per page as the page is made: calls can go through the extension.
inline constexpr const char* kReady = "tarvuno.page-functions.ready";
// View to extension: call a function; "(sa(bs))", the function's source and its arguments, each
// with true for a JSON text and false for a string. The extension answers `kCallThen` with an
// empty reply once the function has run, or when it could not run.
inline constexpr const char* kCall = "tarvuno.page-functions.call";
inline constexpr const char* kCallThen = "tarvuno.page-functions.call-then";
inline constexpr const char* kCallFormat = "(sa(bs))";
inline constexpr const char* kCalled = "tarvuno.page-functions.called";

}  // namespace tarvuno::host::gtk::page_functions
