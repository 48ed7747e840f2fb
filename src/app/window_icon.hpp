/*
 * Draws the default window icon at compile time, pixel by pixel, into a constant RGBA array stored
 * row by row.
 */
#pragma once

#include <array>
#include <cstdint>

namespace tarvuno::app {

inline constexpr int kWindowIconSize = 32;

// The default window icon, 32 × 32 RGBA: a white "T" on a rounded teal tile.
inline constexpr std::array<std::uint8_t, kWindowIconSize* kWindowIconSize* 4> kWindowIcon = [] {
  std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> pixels{};
  constexpr int corner = 6;
  for (int y = 0; y < kWindowIconSize; ++y) {
    for (int x = 0; x < kWindowIconSize; ++x) {
      // Distance past the straight part of the edge, the same on both sides: x = 0 and x = 31 give
      // 6, x = 5 and x = 26 give 1, and 6 to 25 give 0.
      const int dx = x < corner
                         ? corner - x
                         : (x >= kWindowIconSize - corner ? x - (kWindowIconSize - corner - 1) : 0);
      const int dy = y < corner
                         ? corner - y
                         : (y >= kWindowIconSize - corner ? y - (kWindowIconSize - corner - 1) : 0);
      const bool inside = dx * dx + dy * dy <= corner * corner;
      const bool bar = y >= 7 && y < 12 && x >= 7 && x < 25;
      const bool stem = y >= 12 && y < 26 && x >= 13 && x < 19;
      std::uint8_t* pixel = &pixels[(y * kWindowIconSize + x) * 4];
      // Pixels outside the rounded corners keep the zeros of the initialisation, alpha included,
      // so they stay transparent.
      if (!inside) continue;
      const bool letter = bar || stem;
      pixel[0] = letter ? 255 : 0x0f;
      pixel[1] = letter ? 255 : 0x76;
      pixel[2] = letter ? 255 : 0x6e;
      pixel[3] = 255;
    }
  }
  return pixels;
}();

}  // namespace tarvuno::app
