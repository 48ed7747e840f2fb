#pragma once

#include <cstddef>

namespace tarvuno::updater {

// Hints that the reserved, not yet written memory at `data` will be filled at once, so the
// system may back it with huge pages: filling a package buffer then takes a few hundred page
// faults instead of one per 4 KiB. Without such support this does nothing.
void advise_large_buffer(void* data, std::size_t size);

}  // namespace tarvuno::updater
