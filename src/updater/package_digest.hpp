#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>

#include <sodium.h>

namespace tarvuno::updater {

using Digest = std::array<std::uint8_t, 64>;

// The BLAKE2b-512 hash of a package, worked out while the package arrives, so that it is ready
// right after the last byte. While the package's memory stays where it is, the hashing runs on
// a thread of its own behind the download; otherwise each new part is hashed as it is stored.
class PackageDigest {
 public:
  PackageDigest();
  ~PackageDigest();
  PackageDigest(const PackageDigest&) = delete;
  PackageDigest& operator=(const PackageDigest&) = delete;

  // The package as stored so far, a longer prefix of it each time. `settled`: its memory holds
  // the whole package already and will not move any more (once settled, always settled). On
  // the download's thread.
  void stored(std::span<const std::uint8_t> so_far, bool settled);
  // After the last byte: the hash of all of it.
  Digest finish(std::span<const std::uint8_t> package);

 private:
  void hash_behind();
  void hash_up_to(std::size_t end);

  crypto_generichash_state state_{};
  const std::uint8_t* base_ = nullptr;
  std::size_t hashed_ = 0;  // the hashing side's

  std::mutex mutex_;
  std::condition_variable more_;
  std::size_t stored_ = 0;  // guarded by mutex_
  bool finishing_ = false;  // guarded by mutex_
  std::thread hasher_;
};

// The hash of `bytes` in one go.
Digest package_digest(std::span<const std::uint8_t> bytes);

}  // namespace tarvuno::updater
