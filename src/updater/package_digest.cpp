#include "updater/package_digest.hpp"

#include <algorithm>
#include <system_error>

namespace tarvuno::updater {
namespace {

// How much the hashing thread takes at a time: large enough to run at full speed, small enough
// to stay close behind the download.
constexpr std::size_t kSlice = std::size_t{4} << 20;

}  // namespace

PackageDigest::PackageDigest() {
  // Also picks the fastest hash code this processor runs.
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

PackageDigest::~PackageDigest() {
  if (!hasher_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  more_.notify_one();
  hasher_.join();
}

void PackageDigest::hash_up_to(std::size_t end) {
  while (hashed_ < end) {
    const std::size_t length = std::min(kSlice, end - hashed_);
    crypto_generichash_update(&state_, base_ + hashed_, length);
    hashed_ += length;
  }
}

void PackageDigest::hash_behind() {
  std::unique_lock lock(mutex_);
  for (;;) {
    more_.wait(lock, [&] { return finishing_ || stored_ > hashed_; });
    if (stored_ == hashed_) return;
    const std::size_t end = std::min(stored_, hashed_ + kSlice);
    lock.unlock();
    hash_up_to(end);
    lock.lock();
  }
}

void PackageDigest::stored(std::span<const std::uint8_t> so_far, bool settled) {
  if (!settled) {
    base_ = so_far.data();
    hash_up_to(so_far.size());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    stored_ = so_far.size();
  }
  if (!hasher_.joinable()) {
    base_ = so_far.data();
    try {
      hasher_ = std::thread([this] { hash_behind(); });
    } catch (const std::system_error&) {
      // Without a thread of its own the hash is worked out when the package is complete.
      return;
    }
  }
  more_.notify_one();
}

Digest PackageDigest::finish(std::span<const std::uint8_t> package) {
  if (hasher_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
    }
    more_.notify_one();
    hasher_.join();
  }
  base_ = package.data();
  hash_up_to(package.size());
  Digest digest{};
  crypto_generichash_final(&state_, digest.data(), digest.size());
  return digest;
}

Digest package_digest(std::span<const std::uint8_t> bytes) {
  PackageDigest digest;
  return digest.finish(bytes);
}

}  // namespace tarvuno::updater
