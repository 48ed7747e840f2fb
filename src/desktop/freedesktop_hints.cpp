#include "desktop/freedesktop_hints.hpp"

namespace tarvuno::desktop {
namespace {

std::string_view theme_name(const Sound& sound) {
  if (sound.kind == Sound::Kind::LoopingEvent) {
    return sound.name.starts_with("Call") ? "phone-incoming-call" : "alarm-clock-elapsed";
  }
  if (sound.name == "Mail") return "message-new-email";
  if (sound.name == "Reminder") return "alarm-clock-elapsed";
  return "message-new-instant";  // IM and SMS
}

}  // namespace

SoundHints sound_hints(const Sound& sound) {
  switch (sound.kind) {
    case Sound::Kind::Silent:
      return {.sound_name = std::nullopt, .suppress_sound = true};
    case Sound::Kind::SystemDefault:
      return {};
    case Sound::Kind::Event:
    case Sound::Kind::LoopingEvent:
      break;
  }
  return {.sound_name = theme_name(sound), .suppress_sound = false};
}

std::string markup_escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace tarvuno::desktop
