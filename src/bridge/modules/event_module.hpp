#pragma once

#include "bridge/module.hpp"

namespace tarvuno::bridge {

// The Event module: pages listen to, stop listening to and emit events.
class EventModule final : public Module {
 public:
  std::string_view name() const override { return "Event"; }
  Result<ModuleCommand> decode(const json::Json& message) const override;
};

}  // namespace tarvuno::bridge
