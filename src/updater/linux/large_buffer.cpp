#include "updater/large_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace tarvuno::updater {
namespace {

// How much the readying thread faults in at a time: one huge page, so that it stops soon when
// asked to.
constexpr std::size_t kReadyStep = std::size_t{2} << 20;

std::size_t whole_pages(std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

// An anonymous mapping; mremap grows it by moving page tables, never by copying bytes.
bool LargeBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  stop_readying();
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

// The system clears every new page before its first write, which costs as much as copying the
// bytes in; a thread of its own faults the pages in from the start onwards, ahead of the
// writes, without changing a byte (MADV_POPULATE_WRITE), so the writer finds them ready. Where
// the system lacks that request, or has no thread to spare, the writer faults them in itself.
bool LargeBuffer::reserve_to_fill(std::size_t capacity) {
  if (!reserve(capacity)) return false;
#ifdef MADV_POPULATE_WRITE
  if (readier_.joinable() || size_ != 0 || capacity_ == 0) return true;
  std::uint8_t* const start = data_;
  const std::size_t length = capacity_;
  try {
    readier_ = std::jthread([start, length](const std::stop_token& stop) {
      for (std::size_t offset = 0; offset < length && !stop.stop_requested();
           offset += kReadyStep) {
        if (madvise(start + offset, std::min(kReadyStep, length - offset), MADV_POPULATE_WRITE) !=
            0) {
          return;
        }
      }
    });
  } catch (const std::system_error&) {
    return true;
  }
#endif
  return true;
}

void LargeBuffer::release() {
  stop_readying();
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace tarvuno::updater
