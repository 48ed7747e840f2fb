#include "updater/package_digest.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "updater/large_buffer.hpp"

namespace tarvuno::updater {
namespace {

std::vector<std::uint8_t> random_bytes_of(std::size_t size) {
  std::mt19937 generator(7);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

// A package fed in pieces of uneven sizes, its memory settled from the start, never, or only
// part of the way through, hashes to the same digest as the whole package in one go.
TEST(PackageDigest, AnyWayOfFeedingGivesTheHashOfTheWhole) {
  const std::vector<std::uint8_t> package = random_bytes_of(9 << 20);
  const Digest whole = package_digest(package);
  for (const std::size_t settles_at : {std::size_t{0}, package.size() + 1, std::size_t{3} << 20}) {
    LargeBuffer body;
    if (settles_at == 0) {
      ASSERT_TRUE(body.reserve(package.size()));
    }
    PackageDigest digest;
    std::mt19937 sizes(settles_at);
    for (std::size_t at = 0; at < package.size();) {
      const std::size_t piece = std::min<std::size_t>(1 + sizes() % 300000, package.size() - at);
      if (at >= settles_at && body.capacity() < package.size()) {
        ASSERT_TRUE(body.reserve(package.size()));
      }
      ASSERT_TRUE(body.append(std::span(package).subspan(at, piece), package.size()));
      at += piece;
      digest.stored(body.bytes(), body.capacity() >= package.size());
    }
    EXPECT_EQ(digest.finish(body.bytes()), whole) << "settled at " << settles_at;
  }
  PackageDigest nothing;
  EXPECT_EQ(nothing.finish({}), package_digest({}));
}

}  // namespace
}  // namespace tarvuno::updater
