/*
 * Checks the fill from the bottom up: the gamma table, the fold of signed coverage to 16 bits, the
 * step from there to an alpha, the blend of one pixel, and last whole polygons drawn into small
 * rasters. The raster tests lean on numbers that the earlier ones pin. Half a pixel folds to
 * 32768, which reads alpha 84, and that turns white under a black fill into grey 171, the
 * 0xFFABABAB they expect. No raster is shared between tests.
 */
#include "polygon_fill.h"

#include <cmath>

#include <gtest/gtest.h>

#include "blend.h"
#include "coverage.h"

namespace quiltmark {

namespace {

// Black blended over White leaves 255 minus the alpha in each colour channel, so an expected grey
// tells which alpha the fill used.
constexpr TColor32 Black = 0xFF000000u;
constexpr TColor32 White = 0xFFFFFFFFu;

TEST(Coverage, GammaTableHasItsTellingEntries) {
  const auto& Gamma = CoverageGamma();
  // The first six entries are zero, so a trace of coverage leaves a pixel as it was.
  for (int I = 0; I <= 5; ++I)
    EXPECT_EQ(Gamma[I], 0) << I;
  const std::pair<int, int> Entries[] = {{6, 1},     {64, 28},   {127, 84}, {128, 85},
                                         {191, 161}, {254, 253}, {255, 255}};
  for (auto [I, Value] : Entries)
    EXPECT_EQ(Gamma[I], Value) << I;
}

TEST(Coverage, FoldsEvenOddAndSnapsExactGeometry) {
  // Rounding comes before folding: 1.5 scales to 98302.5, rounds to 98303, and 131070 - 98303 =
  // 32767, one less than 0.5 gives. The cases 1e-12 off a half need snapping first: 0.5 - 1e-12
  // would otherwise round down to 32767. NaN has to count as nothing covered.
  const std::pair<double, std::uint32_t> Cases[] = {{0, 0},
                                                    {0.5, 32768},
                                                    {-0.5, 32768},
                                                    {1, 65535},
                                                    {-1, 65535},
                                                    {1.5, 32767},
                                                    {2, 0},
                                                    {-2, 0},
                                                    {3, 65535},
                                                    {0.5 + 1e-12, 32768},
                                                    {0.5 - 1e-12, 32768},
                                                    {-1e-12, 0},
                                                    {1.0 / 3, 21845},
                                                    {NAN, 0}};
  for (auto [C, V] : Cases)
    EXPECT_EQ(EvenOddCoverage(C), V) << C;
}

TEST(Coverage, AlphaStepsWhereTheGammaTableSteps) {
  // A step lies just after a multiple of 256, not on it: 32768 still reads table entry 127 (84),
  // and 32769 is the first to read entry 128 (85).
  const std::pair<std::uint32_t, int> Cases[] = {{0, 0},       {1536, 0},   {1537, 1},
                                                 {32768, 84},  {32769, 85}, {65280, 253},
                                                 {65281, 255}, {65535, 255}};
  for (auto [V, A] : Cases)
    EXPECT_EQ(CoverageAlpha(V, 255), A) << V;
  // A second argument of 0 gives 0 even at full coverage.
  EXPECT_EQ(CoverageAlpha(65535, 0), 0);
}

TEST(Blend, MixesChannelsAndKeepsAnOpaqueRasterOpaque) {
  struct Case {
    TColor32 F;
    std::uint8_t A;
    TColor32 B, Expected;
  };
  // The fill's own alpha byte plays no part here: 0x00102030 at 255 comes out opaque. The raster's
  // alpha is mixed towards 255 like a fourth channel, which keeps 255 at 255 and takes 0 to 128 in
  // the last case.
  const Case Cases[] = {
      {Black, 0, 0x12345678u, 0x12345678u},          // nothing covered: unchanged, alpha too
      {0x00102030u, 255, 0x12345678u, 0xFF102030u},  // fully covered: the colour, opaque
      {Black, 128, White, 0xFF7F7F7Fu},              // (255 * 127) / 255 rounded
      {Black, 84, White, 0xFFABABABu},               // half a pixel: grey 171
      {0xFF00FF00u, 27, 0xFFFF0000u, 0xFFE41B00u},
      {White, 128, 0x00000000u, 0x80808080u},  // source-over onto transparent
  };
  for (const Case& C : Cases)
    EXPECT_EQ(BlendPixel(C.F, C.A, C.B), C.Expected) << std::hex << C.F << " " << int(C.A);
}

TEST(Blend, PackedChannelsAgreeWithTheChannelByChannelRule) {
  const auto Mix = [](std::uint32_t F, std::uint32_t A, std::uint32_t B) {
    // The rounding has no ties to settle: 255 is odd, so a whole number divided by it never ends
    // in exactly one half.
    return std::uint32_t(std::lround((F * A + B * (255.0 - A)) / 255.0));
  };
  // The alpha takes every value; the steps of 15 and 5 both divide 255, so the channels reach both
  // ends of their range.
  for (std::uint32_t A = 0; A < 256; ++A)
    for (std::uint32_t F = 0; F < 256; F += 15)
      for (std::uint32_t B = 0; B < 256; B += 5) {
        // The channels get different values, so a carry or a swap between packed neighbours would
        // show.
        const TColor32 Fill = Color32(F, 255 - F, F / 2, 255);
        const TColor32 Back = Color32(B, 255 - B, B ^ 0x5A, std::uint8_t(B * 7));
        const TColor32 Expected = Color32(Mix(F, A, B), Mix(255 - F, A, 255 - B),
                                          Mix(F / 2, A, B ^ 0x5A), Mix(255, A, B * 7 & 255));
        ASSERT_EQ(BlendPixel(Fill, std::uint8_t(A), Back), Expected) << A << " " << F << " " << B;
      }
}

// Returns the raster it was given, so that the call can stand as a fill's first argument. Clearing
// follows sizing, and wipes what an earlier fill left when a raster is used again.
TBitmap32& WhiteRaster(TBitmap32& B, int W, int H) {
  B.SetSize(W, H);
  B.Clear(White);
  return B;
}

TArrayOfFloatPoint Rectangle(float L, float T, float R, float B) {
  return {{L, T}, {R, T}, {R, B}, {L, B}};  // clockwise on the screen
}

TEST(PolygonFill, EdgesOnHalfPixelsGiveHalfCoverageExactly) {
  TBitmap32 B;
  PolygonFS(WhiteRaster(B, 4, 2), Rectangle(0.5f, 0, 2.5f, 1.5f), Black);
  // A quarter of a pixel, at the lower corners, gives alpha 27 and so grey 228 (0xE4).
  const TColor32 Expected[2][4] = {{0xFFABABABu, Black, 0xFFABABABu, White},
                                   {0xFFE4E4E4u, 0xFFABABABu, 0xFFE4E4E4u, White}};
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 4; ++X)
      EXPECT_EQ(B.Pixel(X, Y), Expected[Y][X]) << X << "," << Y;
}

TEST(PolygonFill, SlantedEdgeCoversItsTrianglesExactly) {
  // The diagonal from (0, 0) to (2, 2) halves pixels (0, 0) and (1, 1).
  TBitmap32 B;
  PolygonFS(WhiteRaster(B, 2, 2), {{0, 0}, {2, 0}, {2, 2}}, Black);
  EXPECT_EQ(B.Pixel(0, 0), 0xFFABABABu);
  EXPECT_EQ(B.Pixel(1, 0), Black);
  EXPECT_EQ(B.Pixel(0, 1), White);
  EXPECT_EQ(B.Pixel(1, 1), 0xFFABABABu);
}

TEST(PolygonFill, OrientationDoesNotMatterButLayersFoldEvenOdd) {
  const TArrayOfFloatPoint Clockwise = Rectangle(1, 1, 3, 3);
  const TArrayOfFloatPoint Anticlockwise(Clockwise.rbegin(), Clockwise.rend());
  const TArrayOfFloatPoint Inner = Rectangle(1.5f, 1.5f, 2.5f, 2.5f);
  struct Case {
    const char* Name;
    TArrayOfArrayOfFloatPoint Set;
    TColor32 Centre;  // pixel (2, 2), a quarter of it inside the inner square
    TColor32 Corner;  // pixel (1, 1)
  };
  // With equal orientations the hole's pixels sum to 1.25, which scales to 81919 and folds to
  // 131070 - 81919 = 49151, the value of 0.75. Drawn twice, the square sums to 2 and folds to
  // nothing.
  const Case Cases[] = {
      {"clockwise", {Clockwise}, Black, Black},
      {"anticlockwise", {Anticlockwise}, Black, Black},
      {"twice", {Clockwise, Clockwise}, White, White},
      // Pixel (1, 1) is a quarter inside the hole too: |c| is 1.25 or 0.75, a = 161.
      {"hole, same orientation", {Clockwise, Inner}, 0xFF5E5E5Eu, 0xFF5E5E5Eu},
      {"hole, opposite orientation", {Anticlockwise, Inner}, 0xFF5E5E5Eu, 0xFF5E5E5Eu},
  };
  for (const Case& C : Cases) {
    TBitmap32 B;
    PolyPolygonFS(WhiteRaster(B, 4, 4), C.Set, Black);
    EXPECT_EQ(B.Pixel(2, 2), C.Centre) << C.Name;
    EXPECT_EQ(B.Pixel(1, 1), C.Corner) << C.Name;
    EXPECT_EQ(B.Pixel(0, 0), White) << C.Name;
    EXPECT_EQ(B.Pixel(3, 3), White) << C.Name;
  }
}

TEST(PolygonFill, TouchesOnlyPixelsInsideTheRaster) {
  // Far beyond every side: every pixel is covered, nothing outside is written.
  TBitmap32 B;
  PolygonFS(WhiteRaster(B, 3, 2), Rectangle(-1e6f, -50, 1e7f, 1e6f), Black);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X)
      EXPECT_EQ(B.Pixel(X, Y), Black);

  // A thin sliver left of the raster that ends inside it.
  PolygonFS(WhiteRaster(B, 3, 2), {{-100, 0}, {1.5f, 0}, {1.5f, 2}, {-100, 2}}, 0xFF0000FFu);
  EXPECT_EQ(B.Pixel(0, 1), 0xFF0000FFu);
  // Half covered by blue: red and green fall to 171, while blue is 255 in both colours and stays.
  EXPECT_EQ(B.Pixel(1, 1), 0xFFABABFFu);
  EXPECT_EQ(B.Pixel(2, 1), White);

  // A slanted edge wholly right of the raster adds nothing to the pixels inside.
  PolygonFS(WhiteRaster(B, 3, 2), {{1, 0}, {8, 0}, {9, 2}, {1, 2}}, Black);
  for (int Y = 0; Y < 2; ++Y) {
    EXPECT_EQ(B.Pixel(0, Y), White);
    EXPECT_EQ(B.Pixel(1, Y), Black);
    EXPECT_EQ(B.Pixel(2, Y), Black);
  }

  // Edges that run far out to the left within a row: no overflow, and no coverage
  // worth a level.
  PolygonFS(WhiteRaster(B, 3, 2), {{-1e30f, 0}, {2, 0}, {-1e30f, 2}}, Black);
  // At x = 0 the triangle is only about 4e-30 high.
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X)
      EXPECT_EQ(B.Pixel(X, Y), White) << X << "," << Y;

  // Entirely outside: nothing changes.
  PolygonFS(WhiteRaster(B, 3, 2), Rectangle(3, 0, 5, 2), Black);
  // Drawn without whitening again, so the one check below covers both fills. Each rectangle only
  // touches the raster, at its right side or its top left corner.
  PolygonFS(B, Rectangle(-5, -5, 0, 0), Black);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X)
      EXPECT_EQ(B.Pixel(X, Y), White);
}

TEST(PolygonFill, IgnoresWhatCannotBeDrawn) {
  TBitmap32 B;
  // An empty raster has no pixel (0, 0) to build the blend table from, so the fill has to return
  // before that.
  PolygonFS(B, Rectangle(0, 0, 5, 5), Black);  // empty raster
  PolygonFS(WhiteRaster(B, 3, 3), {}, Black);
  PolygonFS(B, {{1, 1}}, Black);
  PolygonFS(B, {{0, 0}, {3, 3}}, Black);
  // One coordinate that is not finite is enough to leave the whole polygon undrawn.
  PolygonFS(B, {{0, 0}, {NAN, 1}, {3, 3}}, Black);
  PolygonFS(B, {{0, 0}, {INFINITY, 1}, {3, 3}}, Black);
  PolyPolygonFS(B, {{}, {}}, Black);
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 3; ++X)
      EXPECT_EQ(B.Pixel(X, Y), White);
}

TEST(PolygonFill, ReportsEachFillAsAChange) {
  TBitmap32 B;
  WhiteRaster(B, 3, 3);
  int Changes = 0;
  // Set after the raster is sized and cleared, so that only the fills are counted.
  B.OnChange = [&] { ++Changes; };
  PolygonFS(B, Rectangle(0, 0, 1, 1), Black);
  // Two polygons in one call make one report, sent after the last row.
  PolyPolygonFS(B, {Rectangle(0, 0, 1, 1), Rectangle(1, 1, 2, 2)}, Black);
  EXPECT_EQ(Changes, 2);
}

}  // namespace

}  // namespace quiltmark
