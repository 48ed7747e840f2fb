#include "bridge/modules/notification_module.hpp"

#include <optional>
#include <system_error>

#include "core/executable_path.hpp"
#include "desktop/toast_xml.hpp"

namespace tarvuno::bridge {
namespace {

// The notification as the page asked for it; the sender is settled when it is shown.
struct Requested {
  std::string title;
  std::string body;
  desktop::Sound sound;
};

Result<Requested> notification_options(const json::Json& value) {
  const json::Fields fields = TRY(json::Fields::of(value, "NotificationOptions"));
  std::string title;
  std::optional<std::string> body, icon, sound;
  // The icon is read for its type only: no notification shows a page's icon.
  TRY(fields.read({
      json::field("title", title).required(),
      json::field("body", body),
      json::field("icon", icon),
      json::field("sound", sound),
  }));
  return Requested{std::move(title), body.value_or(""), desktop::sound_for(sound)};
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return !b.empty() && std::filesystem::equivalent(a, b, error);
}

Result<desktop::NotificationSender> sender(const NotificationSettings& settings) {
  const std::filesystem::path& executable = TRY(current_executable());
  const bool development = same_folder(executable.parent_path(), settings.build_output_folder);
  return desktop::NotificationSender{
      .name = settings.app_name,
      .app_id = desktop::toast_app_id(settings.identifier, development),
      .icon_rgba = settings.icon_rgba,
      .icon_size = settings.icon_size,
  };
}

ModuleCommand answer(json::Json value) {
  return {.run = [value = std::move(value)](const ModuleContext&,
                                            Resolver resolver) { resolver.resolve(value); },
          .affinity = Affinity::Ui};
}

}  // namespace

NotificationModule::NotificationModule(NotificationSettings settings, ShowNotification show)
    : settings_(std::make_shared<const NotificationSettings>(std::move(settings))),
      show_(std::move(show)) {}

Result<ModuleCommand> NotificationModule::decode(const json::Json& message) const {
  const json::Tagged command = TRY(json::tagged(
      message, "NotificationCommand", "cmd",
      {"notification", "requestNotificationPermission", "isNotificationPermissionGranted"}));
  if (command.variant == "requestNotificationPermission") return answer("granted");
  if (command.variant == "isNotificationPermissionGranted") return answer(true);
  Requested requested;
  TRY(command.fields.read({json::field("options", requested, notification_options).required()}));
  ModuleCommand shown{[settings = settings_, show = show_, requested = std::move(requested)](
                          const ModuleContext&, Resolver resolver) mutable {
    auto from = sender(*settings);
    if (!from) {
      resolver.reject(from.error().message);
      return;
    }
    desktop::Notification notification{.title = std::move(requested.title),
                                       .body = std::move(requested.body),
                                       .sound = std::move(requested.sound),
                                       .sender = std::move(*from)};
    resolver.resolve(nullptr);
    // Whether the desktop shows it is nothing the page learns; a slow service holds up only the
    // notifications the page sends after this one.
    (void)show(notification);
  }};
  // Shown in the page's order, while the desktop takes its time with each.
  shown.affinity = Affinity::WindowSequence;
  return shown;
}

}  // namespace tarvuno::bridge
