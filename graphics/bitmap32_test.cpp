#include "bitmap32.h"

#include <gtest/gtest.h>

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

}  // namespace

}  // namespace quiltmark
