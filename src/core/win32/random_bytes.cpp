#include "core/random_bytes.hpp"

#include <windows.h>
// After windows.h:
#include <bcrypt.h>
#include <ntsecapi.h>

#include <algorithm>
#include <limits>

#include "core/win32/random_fill.hpp"

namespace tarvuno {

namespace win32 {

Result<void> fill_random(std::span<std::uint8_t> out, RandomSource primary, RandomSource fallback) {
  constexpr std::size_t kLargestPiece = std::numeric_limits<std::uint32_t>::max();
  while (!out.empty()) {
    const auto size = static_cast<std::uint32_t>(std::min(out.size(), kLargestPiece));
    if (!primary(out.data(), size) && !fallback(out.data(), size)) {
      return fail("the system's random source failed (BCryptGenRandom and RtlGenRandom)");
    }
    out = out.subspan(size);
  }
  return {};
}

}  // namespace win32

namespace {

bool system_preferred_rng(std::uint8_t* data, std::uint32_t size) {
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, data, size, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool rtl_gen_random(std::uint8_t* data, std::uint32_t size) {
  return RtlGenRandom(data, size) != FALSE;
}

}  // namespace

Result<void> random_bytes(std::span<std::uint8_t> out) {
  return win32::fill_random(out, system_preferred_rng, rtl_gen_random);
}

}  // namespace tarvuno
