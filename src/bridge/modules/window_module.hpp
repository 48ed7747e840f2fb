#pragma once

#include "bridge/module.hpp"
#include "core/url.hpp"

namespace tarvuno::bridge {

// The Window module: pages create windows and query or change any window by its label. Every
// command runs at once on the UI thread, which performs it and answers from there, so one page's
// commands to a window are performed in the order it sent them.
class WindowModule final : public Module {
 public:
  // Relative page addresses of new windows resolve against `app_url`.
  explicit WindowModule(Url app_url) : app_url_(std::move(app_url)) {}

  std::string_view name() const override { return "Window"; }
  Result<ModuleCommand> decode(const json::Json& message) const override;
  // Any name the module does not know, of a command or of one of its values, is refused as a
  // command this build leaves out.
  Error refuse_unknown(Error unknown) const override;

 private:
  Url app_url_;
};

}  // namespace tarvuno::bridge
