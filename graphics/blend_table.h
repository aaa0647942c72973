// TBlendTable: a fill colour blended over one background colour at each of the 256
// steps of the gamma table, so that a pixel that still holds the background takes its
// new colour from the table instead of being blended.
//
// Measured with callgrind on the five values of scripts/bench.sh: nearly every edge pixel
// of an identicon lies over the background, and the table takes 19 instructions a pixel
// where the blend takes 40; with it a picture costs 10% fewer instructions at 64, 256 and
// 1024 pixels (133,000 instead of 147,000 at 64). Building it is 800 instructions a
// picture with AVX2 (pixel_loops.h).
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
