// Blending one colour with an alpha onto a raster pixel.
#pragma once

#include <cstdint>

#include "color.h"

// Blends the red, green and blue of F with alpha A over B:
//   A = 0: B unchanged; A = 255: F with alpha 255;
//   otherwise each channel (F * A + B * (255 - A)) / 255 rounded, and the alpha by the
//   source-over rule A + B.alpha * (255 - A) / 255, so an opaque raster stays opaque.
TColor32 BlendPixel(TColor32 F, std::uint8_t A, TColor32 B);
