#include "updater/large_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tarvuno::updater {

void advise_large_buffer(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const auto first = (start + page - 1) & ~(page - 1);
  if (first - start >= size) return;
  // Only a hint: when the system declines, the buffer works the same with small pages.
  madvise(reinterpret_cast<void*>(first), size - (first - start), MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace tarvuno::updater
