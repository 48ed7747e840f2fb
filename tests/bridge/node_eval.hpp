#pragma once

#include <string>

namespace tarvuno::bridge::testing {

// Runs `script` with node and answers what it printed.
std::string node_eval(const std::string& script);

}  // namespace tarvuno::bridge::testing
