#include "updater/large_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

namespace tarvuno::updater {
namespace {

std::size_t whole_pages(std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

// An anonymous mapping; mremap grows it by moving page tables, never by copying bytes.
bool LargeBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  const std::size_t mapped = whole_pages(capacity);
  void* grown = data_ == nullptr ? mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                                 : mremap(data_, capacity_, mapped, MREMAP_MAYMOVE);
  if (grown == MAP_FAILED) return false;
#ifdef MADV_HUGEPAGE
  // Only a hint: when the system declines, the buffer works the same with small pages.
  madvise(grown, mapped, MADV_HUGEPAGE);
#endif
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = mapped;
  return true;
}

void LargeBuffer::release() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace tarvuno::updater
