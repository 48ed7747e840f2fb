// Seam: growing is portable; mapping the memory is the system's (linux/, win32/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>

namespace tarvuno::updater {

// Memory for one large body (an update package), filled once as it arrives. The system backs
// it with memory it can grow in place or move without copying, and is hinted to use huge
// pages, so filling a package takes a few hundred page faults instead of one per 4 KiB and the
// peak stays near the body's own size even while the buffer grows. Reserved but unwritten
// room costs address space only, unless it was reserved to be filled.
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
  // `reserve`, for an empty buffer that is about to be filled to `capacity`: where the system
  // can, its memory is made ready for writing behind the caller's back, from the start on, so
  // the writes find it ready instead of waiting for the system to clear each new page. All of
  // it then counts as used, written or not.
  bool reserve_to_fill(std::size_t capacity);
  // Appends `bytes`, first growing the room geometrically (doubling) but never past `ceiling`
  // when the new size fits below it; false when memory runs out.
  bool append(std::span<const std::uint8_t> bytes, std::size_t ceiling);

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  void release();
  void stop_readying();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  // Readies the memory ahead of the writes, on systems that do that (see reserve_to_fill).
  std::jthread readier_;
};

}  // namespace tarvuno::updater
