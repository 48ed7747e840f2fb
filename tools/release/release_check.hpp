#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"
#include "core/semver.hpp"

namespace tarvuno::release {

// A release as the shell will meet it: the document the release server answers, the package
// its URL serves, the public key the shell is built with and the version the shell runs.
struct ReleaseCheck {
  std::string document;
  std::span<const std::uint8_t> package;
  std::string public_key;  // Base64 of the .pub file
  Version current_version;
  std::string platform_key = "windows-x86_64";
};

// Runs the shell's own update check on the document and its own verifier on the package. The
// result says what the shell will offer; the error says, for the person releasing, why the
// shell would not install the package.
Result<std::string> check_release(const ReleaseCheck& release);

}  // namespace tarvuno::release
