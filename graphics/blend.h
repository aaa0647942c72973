// Blending one colour with an alpha onto a raster pixel. Inline: the fill blends every
// pixel that an edge crosses.
#pragma once

#include <cstdint>

#include "color.h"

namespace quiltmark {

// Blends the red, green and blue of F with alpha A over B:
//   A = 0: B unchanged; A = 255: F with alpha 255;
//   otherwise each channel (F * A + B * (255 - A)) / 255 rounded, and the alpha by the
//   source-over rule A + B.alpha * (255 - A) / 255, so an opaque raster stays opaque.
//
// Two channels share one 32-bit word in 16-bit lanes (red with blue, alpha with green);
// a lane never carries into the next, as 255 * 255 + 255 < 65536. Rounding x / 255 to
// the nearest integer is exact as (x + 128 + ((x + 128) >> 8)) >> 8 for x <= 255 * 255.
// The same arithmetic gives B for A = 0 and F for A = 255, so no branch is needed: the
// fill calls this for edge pixels, whose alphas a branch would guess badly.
inline TColor32 BlendPixel(TColor32 F, std::uint8_t A, TColor32 B) {
  constexpr std::uint32_t Lanes = 0x00FF00FFu, Half = 0x00800080u;
  const std::uint32_t Rest = 255u - A;
  std::uint32_t RedBlue = (F & Lanes) * A + (B & Lanes) * Rest + Half;
  RedBlue = ((RedBlue + ((RedBlue >> 8) & Lanes)) >> 8) & Lanes;
  // The fill colour takes part with alpha 255: that is the source-over rule for alpha.
  std::uint32_t AlphaGreen = ((F >> 8 & Lanes) | 0x00FF0000u) * A + (B >> 8 & Lanes) * Rest + Half;
  AlphaGreen = (AlphaGreen + ((AlphaGreen >> 8) & Lanes)) & ~Lanes;
  return AlphaGreen | RedBlue;
}

}  // namespace quiltmark
