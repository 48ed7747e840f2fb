/*
 * Words the refusals for commands and modules that are not enabled; it only formats the names and
 * decides nothing itself.
 */
#include "bridge/allowlist.hpp"

namespace tarvuno::bridge {

std::string not_allowed(std::string_view api) {
  return "'" + std::string(api) + "' not in the allowlist (" + std::string(kAllowlistDocs) + ")";
}

std::string module_not_enabled(std::string_view module) {
  return "The `" + std::string(module) +
         "` module is not enabled. You must enable one of its APIs in the allowlist.";
}

}  // namespace tarvuno::bridge
