/*
 * Turns the sound name a page asks for into a Sound. sound_for tries the default name, then the
 * event table, then the looping names, and falls back to a silent Sound. Only the default name is
 * matched regardless of case.
 */
#include "desktop/notification_sound.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tarvuno::desktop {
namespace {

constexpr std::array<std::string_view, 4> kEvents = {"IM", "Mail", "Reminder", "SMS"};

// "Alarm", "Alarm2" … "Alarm10", and the same for "Call".
bool is_looping(std::string_view name) {
  for (const std::string_view stem : {"Alarm", "Call"}) {
    if (!name.starts_with(stem)) continue;
    const std::string_view number = name.substr(stem.size());
    if (number.empty()) return true;
    if (number == "10") return true;
    // Numbers run from 2 to 10 without leading zeros: "Alarm2" passes, "Alarm1", "Alarm02" and
    // "Alarm11" do not.
    return number.size() == 1 && number[0] >= '2' && number[0] <= '9';
  }
  return false;
}

bool is_default(std::string_view name) {
  constexpr std::string_view kDefault = "default";
  return std::ranges::equal(name, kDefault, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

}  // namespace

Sound sound_for(const std::optional<std::string>& requested) {
  if (!requested) return {};
  const std::string& name = *requested;
  if (is_default(name)) return {Sound::Kind::SystemDefault, {}};
  if (std::ranges::find(kEvents, name) != kEvents.end()) return {Sound::Kind::Event, name};
  if (is_looping(name)) return {Sound::Kind::LoopingEvent, name};
  return {};
}

}  // namespace tarvuno::desktop
