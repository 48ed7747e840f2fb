#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/plugin.hpp"
#include "single_instance/guard.hpp"

namespace tarvuno::single_instance {

// One shell per login. The first launch takes hand-offs and runs `on_handoff` on the UI thread
// for each; a later launch hands its directory and arguments over, kills the runner's children
// and ends the process with code 0 inside the claim, before any window or backend exists. A
// later launch that the running shell does not answer in time says so in a dialog titled
// `product` and ends there too, with a non-zero code.
class SingleInstancePlugin final : public host::Plugin {
 public:
  SingleInstancePlugin(std::string identifier, std::string product, HandoffCallback on_handoff);

  std::string_view name() const override { return "single-instance"; }
  // Claims through the host, whose UI thread runs the hand-offs.
  Result<void> setup(host::WindowHost& host) override;
  // The claim without a window host, on the thread hand-offs are to run on, through `post`.
  Result<void> claim(PostToUi post);
  void on_exit() override;

 private:
  std::string identifier_;
  std::string product_;
  HandoffCallback on_handoff_;
  std::unique_ptr<Guard> guard_;
};

}  // namespace tarvuno::single_instance
