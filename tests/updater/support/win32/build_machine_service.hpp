#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace tarvuno::updater::testing {

// Asks the service of the test script (tests/win32/with-build-machine.mjs), found through the
// environment variables TARVUNO_BUILD_MACHINE (its address) and TARVUNO_BUILD_MACHINE_TOKEN;
// throws when it is not there or refuses.
nlohmann::json ask_build_machine(const std::string& path, const nlohmann::json& request);

}  // namespace tarvuno::updater::testing
