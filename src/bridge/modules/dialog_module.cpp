/*
 * Decodes dialog commands, of which only "askDialog" leads to a dialog; the other four are refused
 * by their allowlist names. The dialog is built completely while decoding, so bad fields fail
 * before anything is shown. The command then adds the parent window, waits for the user on a
 * blocking thread and resolves with the boolean answer.
 */
#include "bridge/modules/dialog_module.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "bridge/message.hpp"
#include "host/window.hpp"

namespace tarvuno::bridge {
namespace {

// The allowlist names of the dialogs this build leaves out.
std::string_view left_out_name(std::string_view cmd) {
  if (cmd == "openDialog") return "dialog > open";
  if (cmd == "saveDialog") return "dialog > save";
  if (cmd == "messageDialog") return "dialog > message";
  // `decode` lets "askDialog" pass before asking for a name, so what remains here is
  // "confirmDialog".
  return "dialog > confirm";
}

// Only ASCII letters are folded, whatever the locale, so "WARNING" and "Warning" both give
// Warning. Any other type, such as "question", falls back to Info.
dialog::Kind kind_named(std::string type) {
  std::ranges::transform(type, type.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (type == "warning") return dialog::Kind::Warning;
  if (type == "error") return dialog::Kind::Error;
  return dialog::Kind::Info;
}

Result<dialog::MessageDialog> ask_dialog(const json::Fields& fields, const std::string& app_name) {
  std::optional<std::string> title;
  std::string message;
  std::optional<std::string> type;
  std::optional<std::pair<std::string, std::string>> labels;
  TRY(fields.read({
      json::field("title", title),
      json::field("message", message).required(),
      json::field("type", type),
      json::field("buttonLabels", labels),
  }));

  auto dialog = dialog::MessageDialog::create(title.value_or(app_name), std::move(message));
  // A pair of labels replaces yes and no, the first on the OK button and the second on the cancel
  // button.
  dialog.set_buttons(labels ? dialog::Buttons::ok_cancel_custom(std::move(labels->first),
                                                                std::move(labels->second))
                            : dialog::Buttons::yes_no());
  if (type) dialog.set_kind(kind_named(std::move(*type)));
  return dialog;
}

}  // namespace

Result<ModuleCommand> DialogModule::decode(const json::Json& message) const {
  const json::Tagged command = TRY(
      json::tagged(message, "DialogCommand", "cmd",
                   {"openDialog", "saveDialog", "messageDialog", "askDialog", "confirmDialog"}));
  if (command.variant != "askDialog") return fail(not_allowed(left_out_name(command.variant)));
  dialog::MessageDialog dialog = TRY(ask_dialog(command.fields, app_name_));
  return ModuleCommand{
      .run =
          [show = show_, dialog = std::move(dialog)](const ModuleContext& context,
                                                     Resolver resolver) mutable {
            // The window is known only when the command runs, which is why the captured dialog is
            // changed here and the lambda is mutable.
            dialog.set_parent(context.window);
            resolver.resolve(show(context.host, dialog));
          },
      .affinity = Affinity::Blocking,
  };
}

}  // namespace tarvuno::bridge
