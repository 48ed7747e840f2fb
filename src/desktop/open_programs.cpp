#include <array>
#include <string>
#include <utility>

#include "desktop/open.hpp"

namespace tarvuno::desktop {
namespace {

struct Named {
  std::string_view name;
  OpenWith program;
};

constexpr std::array<Named, 12> kNames = {{
    {"open", OpenWith::Open},
    {"start", OpenWith::Start},
    {"xdg-open", OpenWith::XdgOpen},
    {"gio", OpenWith::Gio},
    {"gnome-open", OpenWith::GnomeOpen},
    {"kde-open", OpenWith::KdeOpen},
    {"wslview", OpenWith::Wslview},
    {"firefox", OpenWith::Firefox},
    {"chrome", OpenWith::Chrome},
    {"google chrome", OpenWith::Chrome},
    {"chromium", OpenWith::Chromium},
    {"safari", OpenWith::Safari},
}};

// The lower-case form as Unicode defines it, as far as it can reach a name above: ASCII letters,
// and the Kelvin sign (U+212A), the one character outside ASCII whose lower case is an ASCII
// letter. Any other character keeps the name from matching either way.
std::string lower_case(std::string_view name) {
  constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
  std::string lower;
  lower.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name.substr(i).starts_with(kKelvinSign)) {
      lower += 'k';
      i += kKelvinSign.size() - 1;
    } else if (name[i] >= 'A' && name[i] <= 'Z') {
      lower += static_cast<char>(name[i] - 'A' + 'a');
    } else {
      lower += name[i];
    }
  }
  return lower;
}

}  // namespace

std::optional<OpenWith> open_with_named(std::string_view name) {
  const std::string lower = lower_case(name);
  for (const Named& named : kNames) {
    if (named.name == lower) return named.program;
  }
  return std::nullopt;
}

std::string_view launch_name(OpenWith program) {
  switch (program) {
    case OpenWith::Open:
      return "open";
    case OpenWith::Start:
      return "start";
    case OpenWith::XdgOpen:
      return "xdg-open";
    case OpenWith::Gio:
      return "gio";
    case OpenWith::GnomeOpen:
      return "gnome-open";
    case OpenWith::KdeOpen:
      return "kde-open";
    case OpenWith::Wslview:
      return "wslview";
    case OpenWith::Firefox:
      return "firefox";
    case OpenWith::Chrome:
      return "google-chrome";
    case OpenWith::Chromium:
      return "chromium";
    case OpenWith::Safari:
      return "safari";
  }
  std::unreachable();
}

}  // namespace tarvuno::desktop
