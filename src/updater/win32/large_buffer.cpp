#include "updater/large_buffer.hpp"

#include <windows.h>

namespace tarvuno::updater {
namespace {

// Address space reserved at once for one buffer: it grows in place inside it by committing
// pages, so its bytes never move. Reserved, uncommitted room costs no memory.
constexpr std::size_t kAddressRoom = std::size_t{64} << 30;

std::size_t whole_pages(std::size_t size) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const std::size_t page = system.dwPageSize;
  return (size + page - 1) / page * page;
}

}  // namespace

// Large pages would need a privilege the shell does not hold; small ones are committed.
bool LargeBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  if (capacity > kAddressRoom) return false;
  if (data_ == nullptr) {
    void* room = VirtualAlloc(nullptr, kAddressRoom, MEM_RESERVE, PAGE_NOACCESS);
    if (room == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(room);
  }
  const std::size_t committed = whole_pages(capacity);
  if (VirtualAlloc(data_, committed, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    if (capacity_ == 0) release();
    return false;
  }
  capacity_ = committed;
  return true;
}

// Committed pages are cleared when first written; nothing here readies them sooner.
bool LargeBuffer::reserve_to_fill(std::size_t capacity) {
  return reserve(capacity);
}

void LargeBuffer::release() {
  if (data_ != nullptr) VirtualFree(data_, 0, MEM_RELEASE);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace tarvuno::updater
