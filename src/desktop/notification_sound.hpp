#pragma once

#include <optional>
#include <string>

namespace tarvuno::desktop {

// How a notification sounds.
struct Sound {
  enum class Kind {
    Silent,
    SystemDefault,  // the system's default notification sound
    Event,          // a named notification sound, played once
    LoopingEvent,   // a named sound of the looping set (alarms and calls), played once here
  };
  Kind kind = Kind::Silent;
  std::string name;  // Event and LoopingEvent

  bool operator==(const Sound&) const = default;
};

// The sound a page asks for: none is silent, "default" in any letter case the system's default,
// and a name from the fixed table its sound; any other name is silent. The table's names are
// compared exactly.
Sound sound_for(const std::optional<std::string>& requested);

}  // namespace tarvuno::desktop
