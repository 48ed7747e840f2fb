#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tarvuno::single_instance::posix {

// The directory that holds the lock and the endpoint: `runtime_dir` when it is a real
// directory of ours with mode 0700, else "<fallback_base>/<identifier>-<uid>", created with
// mode 0700 if missing. An existing fallback that is a symlink, not ours or not mode 0700 is
// refused, since another user could then reach or replace our lock and endpoint.
Result<std::string> private_directory(const std::optional<std::string>& runtime_dir,
                                      std::string_view fallback_base, std::string_view identifier);

// The same for this process: $XDG_RUNTIME_DIR, falling back under /tmp.
Result<std::string> private_directory_for(std::string_view identifier);

}  // namespace tarvuno::single_instance::posix
