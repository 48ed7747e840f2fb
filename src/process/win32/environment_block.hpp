#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tarvuno::process::win32 {

// The entries ("NAME=value") of this process's environment.
std::vector<std::wstring> current_environment();

// A child's environment block for CreateProcessW with CREATE_UNICODE_ENVIRONMENT: the inherited
// entries unless `clear`, then the additions, which replace an inherited variable of the same
// name in any case, as Windows compares names. Sorted by name without regard to case, each
// entry ending in a NUL and the block in one more. A NUL in an addition would split it into
// variables of its own, so it fails the block.
Result<std::wstring> environment_block(const std::vector<std::wstring>& inherited, bool clear,
                                       const std::map<std::string, std::string>& additions);

}  // namespace tarvuno::process::win32
