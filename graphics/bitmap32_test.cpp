#include "bitmap32.h"

#include <gtest/gtest.h>

#include <vector>

namespace quiltmark {

namespace {

struct Reports {
  int Changes = 0, Resizes = 0;
  explicit Reports(TBitmap32& B) {
    B.OnChange = [this] { ++Changes; };
    B.OnResize = [this] { ++Resizes; };
  }
};

TEST(Bitmap32, SetSizeMakesTransparentBlackPixelsAndReportsOnce) {
  TBitmap32 B;
  EXPECT_TRUE(B.Empty());
  Reports R(B);
  B.SetSize(3, 2);
  ASSERT_FALSE(B.Empty());
  EXPECT_EQ(B.Width(), 3);
  EXPECT_EQ(B.Height(), 2);
  for (std::size_t I = 0; I < B.PixelCount(); ++I)
    EXPECT_EQ(B.Bits()[I], 0u);
  EXPECT_EQ(R.Changes, 1);
  EXPECT_EQ(R.Resizes, 1);

  B.Clear(0xFF102030u);
  B.SetSize(3, 2);  // the same size: nothing happens, the pixels stay
  EXPECT_EQ(B.Pixel(2, 1), 0xFF102030u);
  EXPECT_EQ(R.Resizes, 1);

  B.SetSize(2, 3);  // the same count, another shape: new pixels
  EXPECT_EQ(B.Pixel(1, 2), 0u);
  EXPECT_EQ(R.Resizes, 2);
}

TEST(Bitmap32, RowsFollowOneAnotherFromTheTop) {
  TBitmap32 B;
  B.SetSize(3, 2);
  B.Bits()[4] = 7;
  EXPECT_EQ(B.Pixel(1, 1), 7u);
  EXPECT_EQ(B.ScanLine(1), B.Bits() + 3);
}

TEST(Bitmap32, SidesOfZeroOrBelowMakeAnEmptyRaster) {
  const std::pair<int, int> Sizes[] = {{0, 0}, {-5, 3}, {3, -5}, {0, 7}, {7, 0}, {-1, -1}};
  for (auto [W, H] : Sizes) {
    TBitmap32 B;
    B.SetSize(4, 4);
    B.SetSize(W, H);
    EXPECT_TRUE(B.Empty()) << W << "x" << H;
    EXPECT_EQ(B.Width(), std::max(W, 0));
    EXPECT_EQ(B.Height(), std::max(H, 0));
    EXPECT_EQ(B.Bits(), nullptr);
    Reports R(B);
    B.Clear(0xFFFFFFFFu);  // does nothing, reports nothing
    EXPECT_EQ(R.Changes, 0);
  }
}

TEST(Bitmap32, ClearSetsEveryPixelWithoutBlending) {
  TBitmap32 B;
  B.SetSize(5, 4);
  Reports R(B);
  B.Clear(0x80FF0000u);
  for (std::size_t I = 0; I < B.PixelCount(); ++I)
    EXPECT_EQ(B.Bits()[I], 0x80FF0000u);
  EXPECT_EQ(R.Changes, 1);
}

// Borrowed rows keep their gaps: drawing and clearing stay inside each row, and the
// raster makes memory of its own again at the same size.
TEST(Bitmap32, UsesTheCallersRowsWithTheirStride) {
  std::vector<TColor32> Memory(3 * 5 + 3, 0x11111111u);
  TBitmap32 B;
  B.SetSize(3, 2);
  B.UsePixels(Memory.data(), 3, 2, 5);
  EXPECT_EQ(B.Stride(), 5u);
  B.Clear(0xFF00FF00u);
  B.ScanLine(1)[2] = 0xFF0000FFu;
  const std::vector<TColor32> Want = {
      0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0x11111111u, 0x11111111u,  // row 0, gap
      0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu, 0x11111111u, 0x11111111u,  // row 1, gap
      0x11111111u, 0x11111111u, 0x11111111u, 0x11111111u, 0x11111111u,  // past the rows
      0x11111111u, 0x11111111u, 0x11111111u};
  EXPECT_EQ(Memory, Want);
  B.SetSize(3, 2);
  EXPECT_NE(B.Bits(), Memory.data());
  EXPECT_EQ(B.Stride(), 3u);
  EXPECT_EQ(B.Pixel(2, 1), 0u);
}

}  // namespace

}  // namespace quiltmark
