// TBlendTable: a fill colour blended over one background colour at each of the 256
// steps of the gamma table, so that a pixel that still holds the background takes its
// new colour from the table instead of being blended.
// Nearly every edge pixel of an identicon lies over the background, and a look-up costs
// far less than a blend (Render/<side> measures it). The table is built by a wide loop
// (pixel_loops.h).
#pragma once

#include <array>
#include <cstdint>

#include "blend.h"
#include "color.h"

namespace quiltmark {

struct TBlendTable {
  TColor32 Color = 0, Background = 0;
  std::array<TColor32, 256> Colors{};  // BlendPixel(Color, Gamma[i], Background)

  void Build(TColor32 NewColor, TColor32 NewBackground);

  // BlendPixel(Color, Gamma[Step], Below), given Gamma = CoverageGamma().
  TColor32 Blend(std::uint32_t Step, TColor32 Below, const std::uint8_t* Gamma) const {
    return Below == Background ? Colors[Step] : BlendPixel(Color, Gamma[Step], Below);
  }
};

}  // namespace quiltmark
