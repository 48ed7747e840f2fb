// Seam: notifications are portable; only `show_notification` is the UI backend's (gtk/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "desktop/notification_sound.hpp"

namespace tarvuno::desktop {

// The application a notification speaks for.
struct NotificationSender {
  std::string name;
  // The application user-model id toasts are sent under.
  std::string app_id;
  std::vector<std::uint8_t> icon_rgba;  // icon_size × icon_size, 8 bits per channel
  unsigned icon_size = 0;
};

// One desktop notification, its texts as the page gave them.
struct Notification {
  std::string title;
  std::string body;
  Sound sound;
  NotificationSender sender;
};

// Shows the notification through the desktop's notification service and returns once the service
// has it. Blocks for at most a few seconds; fails when there is no service or it refuses.
Result<void> show_notification(const Notification& notification);

}  // namespace tarvuno::desktop
