#pragma once

// What the window host and its web-process extension (gtk_page_function_extension.cpp) say to
// each other: the extension keeps the page functions of each page's top-level document compiled
// and calls them when the host asks, so a call of a page function compiles nothing after its
// first one. Both sides include this header; nothing here needs more than GLib.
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
