#include "updater/large_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/peak_memory.hpp"

namespace tarvuno::updater {
namespace {

std::size_t page_size() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// How many of the pages from `start` over `length` bytes are in memory.
std::size_t resident_pages(const std::uint8_t* start, std::size_t length) {
  std::vector<unsigned char> pages((length + page_size() - 1) / page_size());
  if (mincore(const_cast<std::uint8_t*>(start), length, pages.data()) != 0) return 0;
  return static_cast<std::size_t>(
      std::count_if(pages.begin(), pages.end(), [](unsigned char state) { return state & 1; }));
}

// Whether this kernel faults memory in on request (Linux 5.14 and later).
bool can_fault_in_ahead() {
  void* page =
      mmap(nullptr, page_size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return false;
  const bool faulted = madvise(page, page_size(), MADV_POPULATE_WRITE) == 0;
  munmap(page, page_size());
  return faulted;
}

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Room reserved to be filled comes into memory before anything is written to it, while what is
// written as it comes in, racing the readying, stays as written.
TEST(LargeBuffer, RoomReservedToBeFilledIsReadyAheadOfTheWrites) {
  if (!can_fault_in_ahead()) GTEST_SKIP() << "this kernel does not fault memory in on request";
  constexpr std::size_t kRoom = 64 << 20;
  LargeBuffer ahead;
  ASSERT_TRUE(ahead.reserve_to_fill(kRoom));
  ASSERT_TRUE(ahead.append(std::vector<std::uint8_t>{1}, kRoom));
  const std::size_t all_pages = kRoom / page_size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (resident_pages(ahead.bytes().data(), kRoom) < all_pages &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(resident_pages(ahead.bytes().data(), kRoom), all_pages);

  const std::vector<std::uint8_t> package = pattern(kRoom);
  LargeBuffer racing;
  ASSERT_TRUE(racing.reserve_to_fill(package.size()));
  for (std::size_t at = 0; at < package.size(); at += 16 * 1024) {
    ASSERT_TRUE(racing.append(std::span(package).subspan(at, 16 * 1024), package.size()));
  }
  LargeBuffer moved = std::move(racing);
  EXPECT_TRUE(std::ranges::equal(moved.bytes(), package));
}

// A download that fails right after announcing its size drops its buffer: the readying stops
// there and then instead of bringing the rest of the room into memory first.
TEST(LargeBuffer, ADroppedBufferStopsReadying) {
  testing::PeakMemory peak;
  if (!peak.available()) GTEST_SKIP() << "the peak resident size cannot be measured here";
  constexpr std::size_t kRoom = std::size_t{1} << 30;
  peak.reset();
  {
    LargeBuffer dropped;
    ASSERT_TRUE(dropped.reserve_to_fill(kRoom));
  }
  EXPECT_LT(peak.growth(), kRoom / 2) << "peak grew by " << (peak.growth() >> 20) << " MiB";
}

}  // namespace
}  // namespace tarvuno::updater
