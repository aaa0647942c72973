#include "pixel_loops.h"

#include <gtest/gtest.h>

#include <vector>

#include "blend.h"
#include "coverage.h"

namespace quiltmark {

namespace {

const TPixelPath Paths[] = {TPixelPath::Baseline, TPixelPath::Avx2};

// Each path against the plain rule, at every count up to past a few of the widest
// stores and at every offset from an aligned start; nothing outside the stretch moves.
TEST(PixelLoops, EveryPathFillsExactlyTheStretch) {
  for (TPixelPath Path : Paths) {
    if (!PixelPathAvailable(Path))
      continue;
    SelectPixelPath(Path);
    for (int Offset = 0; Offset < 8; ++Offset)
      for (int Count = 0; Count <= 40; ++Count) {
        std::vector<TColor32> Pixels(64, 0x01020304u);
        FillPixels(Pixels.data() + Offset, Count, 0xFFA0B0C0u);
        for (int I = 0; I < 64; ++I)
          ASSERT_EQ(Pixels[I], I >= Offset && I < Offset + Count ? 0xFFA0B0C0u : 0x01020304u)
              << "path " << int(Path) << " offset " << Offset << " count " << Count << " pixel "
              << I;
      }
  }
  SelectPixelPath(PixelPathAvailable(TPixelPath::Avx2) ? TPixelPath::Avx2 : TPixelPath::Baseline);
}

TEST(PixelLoops, EveryPathBlendsEachGammaStepAsOnePixelIs) {
  const TColor32 Pairs[][2] = {{0xFF000000u, 0xFFFFFFFFu},
                               {0xFF78F8F8u, 0xFF870707u},
                               {0x80FF8000u, 0x40123456u},
                               {0x00ABCDEFu, 0xFF000000u}};
  for (TPixelPath Path : Paths) {
    if (!PixelPathAvailable(Path))
      continue;
    SelectPixelPath(Path);
    for (const auto& [Color, Background] : Pairs) {
      std::array<TColor32, 256> Colors;
      BlendSteps(Color, Background, Colors);
      for (int I = 0; I < 256; ++I)
        ASSERT_EQ(Colors[I], BlendPixel(Color, CoverageGamma()[I], Background))
            << "path " << int(Path) << " step " << I;
    }
  }
  SelectPixelPath(PixelPathAvailable(TPixelPath::Avx2) ? TPixelPath::Avx2 : TPixelPath::Baseline);
}

}  // namespace

}  // namespace quiltmark
