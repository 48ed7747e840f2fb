#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/notification_sound.hpp"

// What the freedesktop notification service is told beside a notification's texts.
namespace tarvuno::desktop {

// The sound hints of one notification: a name of the freedesktop sound theme, or a request for
// silence. The system's default sound is the service's own choice and needs neither.
struct SoundHints {
  std::optional<std::string_view> sound_name;  // "sound-name"
  bool suppress_sound = false;                 // "suppress-sound"

  bool operator==(const SoundHints&) const = default;
};

SoundHints sound_hints(const Sound& sound);

// A body for a service that reads bodies as markup: `&`, `<` and `>` as entities, so the text
// shows as given and nothing in it becomes a tag.
std::string markup_escaped(std::string_view text);

}  // namespace tarvuno::desktop
