// Seam: growing is portable; mapping the memory is the system's (linux/, win32/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvuno::updater {

// Memory for one large body (an update package), filled once as it arrives. The system backs
// it with memory it can grow in place or move without copying, and is hinted to use huge
// pages, so filling a package takes a few hundred page faults instead of one per 4 KiB and the
// peak stays near the body's own size even while the buffer grows. Reserved but unwritten
// room costs address space only.
class LargeBuffer {
 public:
  LargeBuffer() = default;
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;
  ~LargeBuffer();

  // Room for at least `capacity` bytes in all, keeping the bytes held; false when the system
  // has no memory for it, the buffer then being as it was.
  bool reserve(std::size_t capacity);
  // Appends `bytes`, first growing the room geometrically (doubling) but never past `ceiling`
  // when the new size fits below it; false when memory runs out.
  bool append(std::span<const std::uint8_t> bytes, std::size_t ceiling);

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tarvuno::updater
