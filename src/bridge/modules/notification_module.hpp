#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bridge/module.hpp"
#include "desktop/notification.hpp"

namespace tarvuno::bridge {

// Who the shell's notifications come from.
struct NotificationSettings {
  std::string app_name;
  std::string identifier;  // the application user-model id
  std::vector<std::uint8_t> icon_rgba;
  unsigned icon_size = 0;
  // Where the build puts the shell's executable: a shell running from there is a development
  // build, whose toasts go out under a stand-in id.
  std::filesystem::path build_output_folder;
};

using ShowNotification = std::function<Result<void>(const desktop::Notification& notification)>;

// The Notification module: desktop notifications, handed to the desktop in the order a page sent
// them, and a permission that is always granted.
class NotificationModule final : public Module {
 public:
  explicit NotificationModule(NotificationSettings settings,
                              ShowNotification show = desktop::show_notification);

  std::string_view name() const override { return "Notification"; }
  Result<ModuleCommand> decode(const json::Json& message) const override;

 private:
  std::shared_ptr<const NotificationSettings> settings_;
  ShowNotification show_;
};

}  // namespace tarvuno::bridge
