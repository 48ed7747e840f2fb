// Seam: the programs' names are portable; only `open` is the UI backend's (gtk/, win32/).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

// Handing a link, a mail address or a file to the desktop: its default handler, or a browser or
// opener the caller names.
namespace tarvuno::desktop {

// The programs a target may be opened with, by name.
enum class OpenWith {
  Open,
  Start,
  XdgOpen,
  Gio,
  GnomeOpen,
  KdeOpen,
  Wslview,
  Firefox,
  Chrome,
  Chromium,
  Safari,
};

// The program `name` stands for, compared in lower case ("Firefox" is firefox; "chrome" and
// "google chrome" are both Chrome); nullopt for any other name.
std::optional<OpenWith> open_with_named(std::string_view name);

// The name a program is started by ("google-chrome" for Chrome).
std::string_view launch_name(OpenWith program);

// Opens `target` (a URL, or a path) with the desktop's default handler for it, or with
// `program`, which gets it as one argument; no shell ever reads it. Does not wait for what it
// started. Fails with the system's error text.
Result<void> open(const std::string& target, std::optional<OpenWith> program);

}  // namespace tarvuno::desktop
