// Blending one colour with an alpha onto a raster pixel. Inline: the fill blends every
// pixel that an edge crosses.
#pragma once

#include <cstdint>

#include "color.h"

namespace BlendDetail {
// (F * A + B * (255 - A)) / 255 rounded to the nearest integer; 255 is odd, so there
// is never a tie. Precondition: F, A and B are at most 255.
inline std::uint32_t Mix(std::uint32_t F, std::uint32_t A, std::uint32_t B) {
  return (F * A + B * (255 - A) + 127) / 255;
}
}  // namespace BlendDetail

// Blends the red, green and blue of F with alpha A over B:
//   A = 0: B unchanged; A = 255: F with alpha 255;
//   otherwise each channel (F * A + B * (255 - A)) / 255 rounded, and the alpha by the
//   source-over rule A + B.alpha * (255 - A) / 255, so an opaque raster stays opaque.
inline TColor32 BlendPixel(TColor32 F, std::uint8_t A, TColor32 B) {
  using BlendDetail::Mix;
  if (A == 0)
    return B;
  if (A == 255)
    return F | 0xFF000000u;
  const std::uint32_t Red = Mix(RedComponent(F), A, RedComponent(B));
  const std::uint32_t Green = Mix(GreenComponent(F), A, GreenComponent(B));
  const std::uint32_t Blue = Mix(BlueComponent(F), A, BlueComponent(B));
  const std::uint32_t Alpha = Mix(255, A, AlphaComponent(B));
  return Alpha << 24 | Red << 16 | Green << 8 | Blue;
}
