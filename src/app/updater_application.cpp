#include "app/updater_application.hpp"

#include <atomic>

#include "core/json_decode.hpp"
#include "core/log.hpp"
#include "dialog/message_dialog.hpp"
#include "host/window.hpp"

namespace tarvuno::app {
namespace {

json::Json payload_of(const bridge::HostEvent& event) {
  if (!event.data) return nullptr;
  return json::parse(*event.data).value_or(nullptr);
}

// What the log keeps of an update flow: its statuses with their error texts, and the versions it
// announces.
void log_update(const std::string& event, const json::Json& payload) {
  const auto fields = json::Fields::of(payload, "UpdatePayload");
  if (!fields) return;
  const auto text = [&](std::string_view key) {
    return fields->optional<std::string>(key).value_or(std::nullopt).value_or("");
  };
  if (event == "host://update-status") {
    const std::string error = text("error");
    log::note(error.empty() ? log::Level::Info : log::Level::Warning,
              "update: " + text("status") + (error.empty() ? "" : ": " + error));
  } else if (event == "host://update-available") {
    log::note(log::Level::Info, "update: version " + text("version") + " is available");
  }
}

}  // namespace

void UpdaterApplication::emit_to_all(const std::string& event, const json::Json& payload) {
  log_update(event, payload);
  if (auto sent = bridge_->events().emit_to_all(event, payload); !sent) {
    log::report(log::Level::Warning,
                "updater: " + event + " could not reach every window: " + sent.error().message);
  }
}

void UpdaterApplication::listen(const std::string& event, Handler handler) {
  bridge_->events().listen_on_host(event, std::nullopt,
                                   [handler = std::move(handler)](const bridge::HostEvent& heard) {
                                     handler(payload_of(heard));
                                   });
}

void UpdaterApplication::listen_once(const std::string& event, Handler handler) {
  auto id = std::make_shared<std::atomic<std::uint32_t>>(0);
  auto heard = std::make_shared<std::atomic<bool>>(false);
  bridge::Events& events = bridge_->events();
  const std::uint32_t listener = events.listen_on_host(
      event, std::nullopt,
      [&events, id, heard, handler = std::move(handler)](const bridge::HostEvent& occurrence) {
        if (heard->exchange(true)) return;
        if (const std::uint32_t known = id->load()) events.unlisten_on_host(known);
        handler(payload_of(occurrence));
      });
  id->store(listener);
  // The event may have come between adding the listener and learning its id.
  if (heard->load()) events.unlisten_on_host(listener);
}

bool UpdaterApplication::ask(const std::string& title, const std::string& message) {
  auto question =
      dialog::MessageDialog::create(title, message).set_buttons(dialog::Buttons::yes_no());
  // The main window owns the question even while it is still hidden: the splash closes at the
  // reveal, and a question it owned would go with it (Windows ends owned windows with their owner)
  // or fall behind the main window, where no one sees it and the flow waits for good.
  std::shared_ptr<host::Window> owner = host_->window("main");
  if (!owner) {
    const auto open = host_->windows();
    if (!open.empty()) owner = open.front();
  }
  if (owner) question.set_parent(owner);
  return dialog::show_and_wait(*host_, question);
}

}  // namespace tarvuno::app
