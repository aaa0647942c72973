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

// Each path against the plain count, for every length up to past two of the widest
// turns and a difference at every place (or none), at an offset from an aligned start.
TEST(PixelLoops, EveryPathCountsThePixelsThatRepeatAnother) {
  for (TPixelPath Path : Paths) {
    if (!PixelPathAvailable(Path))
      continue;
    SelectPixelPath(Path);
    for (std::size_t Limit = 0; Limit <= 70; ++Limit)
      for (std::size_t Differ = 0; Differ <= Limit; ++Differ) {
        std::vector<TColor32> A(72), B(72);
        for (std::size_t I = 0; I < A.size(); ++I)
          A[I] = B[I] = 0xFF000000u | TColor32(I * 0x10101u);
        if (Differ < Limit)
          B[1 + Differ] ^= 0x00010000u;  // one channel of one pixel, by one
        B[1 + Limit] ^= 1;               // past the limit: never looked at
        ASSERT_EQ(SamePixels(A.data() + 1, B.data() + 1, Limit), Differ)
            << "path " << int(Path) << " limit " << Limit;
      }
  }
  SelectPixelPath(PixelPathAvailable(TPixelPath::Avx2) ? TPixelPath::Avx2 : TPixelPath::Baseline);
}

}  // namespace

}  // namespace quiltmark
