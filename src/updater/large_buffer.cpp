/*
 * Fills one block of memory front to back and passes it between owners. Appending calls reserve
 * only when the new size exceeds the capacity. Moving empties the source, so a single buffer
 * releases the block.
 */
#include "updater/large_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarvuno::updater {
namespace {

constexpr std::size_t kFirstRoom = 1 << 20;

}  // namespace

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      readier_(std::move(other.readier_)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    // Ends this buffer's own readying thread and mapping before their fields are overwritten.
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    readier_ = std::move(other.readier_);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() {
  release();
}

void LargeBuffer::stop_readying() {
  if (!readier_.joinable()) return;
  readier_.request_stop();
  readier_.join();
}

bool LargeBuffer::append(std::span<const std::uint8_t> bytes, std::size_t ceiling) {
  const std::size_t needed = size_ + bytes.size();
  if (needed > capacity_) {
    // With a full 1 MiB, 100 bytes more and a ceiling of 1.5 MiB, doubling asks for 2 MiB and the
    // ceiling cuts it to 1.5 MiB.
    std::size_t room = std::max({needed, capacity_ * 2, kFirstRoom});
    if (needed <= ceiling) room = std::min(room, ceiling);
    if (!reserve(room)) return false;
  }
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ = needed;
  return true;
}

}  // namespace tarvuno::updater
