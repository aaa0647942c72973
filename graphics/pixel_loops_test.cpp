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

// Each path against the plain comparison, for every count up to 64 and one or two
// differences at every place (or none), at an offset from an aligned start.
TEST(PixelLoops, EveryPathMarksThePixelsThatDiffer) {
  for (TPixelPath Path : Paths) {
    if (!PixelPathAvailable(Path))
      continue;
    SelectPixelPath(Path);
    for (std::size_t Count = 0; Count <= 64; ++Count)
      for (std::size_t Differ = 0; Differ <= Count; ++Differ) {
        std::vector<TColor32> A(66), B(66);
        for (std::size_t I = 0; I < A.size(); ++I)
          A[I] = B[I] = 0xFF000000u | TColor32(I * 0x10101u);
        if (Differ < Count) {
          B[1 + Differ] ^= 0x00010000u;           // one channel of one pixel, by one
          B[1 + (Differ * 7 + 3) % Count] ^= 1u;  // and another, or the same again
        }
        B[1 + Count] ^= 1;  // past the count: never looked at
        std::uint64_t Expected = 0;
        for (std::size_t I = 0; I < Count; ++I)
          Expected |= std::uint64_t(A[1 + I] != B[1 + I]) << I;
        ASSERT_EQ(DifferingPixels(A.data() + 1, B.data() + 1, Count), Expected)
            << "path " << int(Path) << " count " << Count << " at " << Differ;
      }
  }
  SelectPixelPath(PixelPathAvailable(TPixelPath::Avx2) ? TPixelPath::Avx2 : TPixelPath::Baseline);
}

}  // namespace

}  // namespace quiltmark
