#pragma once

#include <functional>
#include <string>

#include "bridge/module.hpp"
#include "dialog/message_dialog.hpp"

namespace tarvuno::bridge {

// Shows a message dialog and waits for its answer; never on the UI thread.
using ShowDialog = std::function<bool(host::WindowHost& host, const dialog::MessageDialog& dialog)>;

// The Dialog module: a yes/no question in a native dialog owned by the page's window. Every
// other dialog is left out of this build.
class DialogModule final : public Module {
 public:
  // `app_name` titles the dialogs that have no title of their own.
  explicit DialogModule(std::string app_name, ShowDialog show = dialog::show_and_wait)
      : app_name_(std::move(app_name)), show_(std::move(show)) {}

  std::string_view name() const override { return "Dialog"; }
  Result<ModuleCommand> decode(const json::Json& message) const override;

 private:
  std::string app_name_;
  ShowDialog show_;
};

}  // namespace tarvuno::bridge
