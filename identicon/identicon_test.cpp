// The renderer held against the slow clipping reference, against pixel values worked
// out by hand, and against rasters of awkward sizes.
#include "identicon.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "reference_fill.h"

namespace quiltmark {

namespace {

constexpr std::int32_t MinValue = std::numeric_limits<std::int32_t>::min();

// Values whose pictures were worked out by hand.
const std::vector<std::int32_t> HandValues = {0,        16516,    -1, 2147483647,
                                              MinValue, 67108864, 8,  8196};

// A fixed spread of other bit patterns.
const std::vector<std::int32_t> SpreadValues = {
    -1684335835, -777591458,  -983939592,  1449916887,  1111747922,  -821287185,
    643558825,   1570164607,  -1210135540, -1042842369, -579804339,  1584007726,
    1437339341,  73617719,    994721506,   -1284168795, -1382983114, 1306809121,
    -424002857,  -1742487887, 21040561,    -939469233,  123456789};

struct TSize {
  int Width, Height;
};

void Render(TBitmap32& Bitmap, std::int32_t Value) {
  TIdentIcon32 Icon;
  Icon.GenerateIdenticon(Bitmap, Value);
}

std::string Hex(TColor32 C) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "%08X", unsigned(C));
  return Text;
}

int ColourDistance(TColor32 A, TColor32 B) {
  int Largest = 0;
  for (int Shift = 0; Shift < 24; Shift += 8)
    Largest = std::max(Largest, std::abs(int(A >> Shift & 0xFF) - int(B >> Shift & 0xFF)));
  return Largest;
}

// Pixels that every fill covered fully or not at all must match exactly; the others
// may differ by one level in red, green or blue (rounding order in coverage and
// blend). The alpha never may: source-over keeps the opaque background opaque.
testing::AssertionResult MatchesReference(const TBitmap32& Bitmap, const TReferencePicture& Want) {
  const TPixelWindow& W = Want.Window;
  int Faults = 0;
  std::string Examples;
  for (int Y = W.Y0; Y < W.Y1; ++Y) {
    for (int X = W.X0; X < W.X1; ++X) {
      const TColor32 Got = Bitmap.Pixel(X, Y), Expected = Want.Pixel(X, Y);
      const bool Exact = Want.IsExact(X, Y);
      if (AlphaComponent(Got) == AlphaComponent(Expected) &&
          ColourDistance(Got, Expected) <= (Exact ? 0 : 1))
        continue;
      if (++Faults <= 8)
        Examples += " (" + std::to_string(X) + "," + std::to_string(Y) + ") got " + Hex(Got) +
                    " want " + Hex(Expected) + (Exact ? " exact;" : " partial;");
    }
  }
  if (Faults == 0)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << Faults << " pixels differ:" << Examples;
}

TEST(GenerateIdenticon, MatchesTheReferenceOverValuesAndSizes) {
  const TSize Sizes[] = {{1, 1},   {2, 2},   {3, 3},     {30, 30},
                         {30, 15}, {15, 30}, {255, 255}, {256, 256}};
  std::vector<std::int32_t> Values = HandValues;
  Values.insert(Values.end(), SpreadValues.begin(), SpreadValues.end());
  for (const TSize& S : Sizes) {
    TBitmap32 Bitmap;
    Bitmap.SetSize(S.Width, S.Height);
    for (std::int32_t Value : Values) {
      SCOPED_TRACE(std::to_string(S.Width) + "x" + std::to_string(S.Height) + " value " +
                   std::to_string(Value));
      Render(Bitmap, Value);
      EXPECT_TRUE(MatchesReference(Bitmap, ReferenceIdenticon(S.Width, S.Height, Value)));
    }
  }
}

// The reference is far too slow for the whole picture at 4096: check windows on the
// cell borders, where patches overlap, and at the far corner.
TEST(GenerateIdenticon, LargestRasterMatchesTheReferenceInWindows) {
  constexpr int Side = 4096, Span = 12;
  const int Corners[] = {0, 1365 - Span / 2, 2731 - Span / 2, 2048 - Span / 2, Side - Span};
  TBitmap32 Bitmap;
  Bitmap.SetSize(Side, Side);
  for (std::int32_t Value : {-1, 21040561, -939469233}) {
    Render(Bitmap, Value);
    for (int X0 : Corners) {
      for (int Y0 : Corners) {
        SCOPED_TRACE("value " + std::to_string(Value) + " window at " + std::to_string(X0) + "," +
                     std::to_string(Y0));
        EXPECT_TRUE(MatchesReference(
            Bitmap, ReferenceIdenticon(Side, Side, Value, {X0, Y0, X0 + Span, Y0 + Span})));
      }
    }
  }
}

TEST(GenerateIdenticon, UniformPictures) {
  struct TCase {
    std::int32_t Value;
    TColor32 Color;
  };
  // 0: nine whole cells in black, no seam where they overlap. 16516: every patch is
  // the inverted whole cell, which draws nothing, not even along its edges.
  // 67108864: bit 26 belongs to no field.
  const TCase Cases[] = {
      {0, 0xFF000000}, {16516, 0xFFFFFFFF}, {MinValue, 0xFF800000}, {67108864, 0xFF000000}};
  const TSize Sizes[] = {{1, 1}, {2, 2}, {7, 7}, {31, 31}, {256, 256}};
  for (const TSize& S : Sizes) {
    for (const TCase& C : Cases) {
      TBitmap32 Bitmap;
      Bitmap.SetSize(S.Width, S.Height);
      Render(Bitmap, C.Value);
      int Faults = 0;
      for (int Y = 0; Y < S.Height; ++Y)
        for (int X = 0; X < S.Width; ++X)
          Faults += Bitmap.Pixel(X, Y) != C.Color;
      EXPECT_EQ(Faults, 0) << "value " << C.Value << " on " << S.Width << "x" << S.Height
                           << ", pixel (0,0) is " << Hex(Bitmap.Pixel(0, 0));
    }
  }
}

// The centre cell is the inverted whole cell and the side patches are centred squares,
// so only the corner patches reach into the centre cell, a quarter pixel at each of
// its corners (a = 27). Any line along the cell's edges would show a stray fill.
TEST(GenerateIdenticon, Value8196LeavesTheCentreCellWhiteButItsCorners) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(30, 30);
  Render(Bitmap, 8196);
  for (int Y = 10; Y <= 19; ++Y) {
    for (int X = 10; X <= 19; ++X) {
      const bool Corner = (X == 10 || X == 19) && (Y == 10 || Y == 19);
      EXPECT_EQ(Hex(Bitmap.Pixel(X, Y)), Corner ? "FFE4E4E4" : "FFFFFFFF") << X << "," << Y;
    }
  }
  EXPECT_EQ(Bitmap.Pixel(1, 1), 0xFF000000u);   // corner patch
  EXPECT_EQ(Bitmap.Pixel(14, 4), 0xFF000000u);  // centred square of the top side patch
  EXPECT_EQ(Bitmap.Pixel(14, 1), 0xFFFFFFFFu);  // outside that square
}

// d = 5: the right-hand patches end half way through column 15 (a = 84, grey 171);
// rows 4, 5, 9 and 10 are also a quarter covered by the neighbouring patch, blended
// a second time (a = 27, grey 153).
TEST(GenerateIdenticon, Value0On30x15HasAHalfCoveredColumn) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(30, 15);
  Render(Bitmap, 0);
  for (int Y = 0; Y < 15; ++Y) {
    for (int X = 0; X < 30; ++X) {
      const bool Overlap = Y == 4 || Y == 5 || Y == 9 || Y == 10;
      const TColor32 Want = X < 15    ? 0xFF000000
                            : X > 15  ? 0xFFFFFFFF
                            : Overlap ? 0xFF999999
                                      : 0xFFABABAB;
      EXPECT_EQ(Hex(Bitmap.Pixel(X, Y)), Hex(Want)) << X << "," << Y;
    }
  }
}

// Every patch is the small diamond inverted: foreground everywhere but a diamond of
// background round each cell's centre, its corners (d + 1) / 4 = 2.75 from the centre.
TEST(GenerateIdenticon, AllBitsSetGivesNineDiamondHoles) {
  struct TCase {
    std::int32_t Value;
    TColor32 Foreground, Background;
  };
  const TCase Cases[] = {{-1, 0xFFF8F8F8, 0xFF070707}, {2147483647, 0xFF78F8F8, 0xFF870707}};
  for (const TCase& C : Cases) {
    TBitmap32 Bitmap;
    Bitmap.SetSize(30, 30);
    Render(Bitmap, C.Value);
    for (int Row = 0; Row < 3; ++Row) {
      for (int Column = 0; Column < 3; ++Column) {
        const int CX = 10 * Column + 5, CY = 10 * Row + 5;
        SCOPED_TRACE("value " + std::to_string(C.Value) + " cell " + std::to_string(Column) + "," +
                     std::to_string(Row));
        for (int DX : {-1, 0})
          for (int DY : {-1, 0})
            EXPECT_EQ(Hex(Bitmap.Pixel(CX + DX, CY + DY)), Hex(C.Background));
        EXPECT_EQ(Hex(Bitmap.Pixel(CX - 4, CY - 4)), Hex(C.Foreground));
        EXPECT_EQ(Hex(Bitmap.Pixel(CX + 3, CY + 3)), Hex(C.Foreground));
      }
    }
  }
}

// Corner figure 1 turned once more at each corner going clockwise: black at the
// picture's outer corners, white towards its centre.
TEST(GenerateIdenticon, Value8TurnsTheCornerTrianglesOutwards) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(30, 30);
  Render(Bitmap, 8);
  const struct {
    int OuterX, OuterY, InnerX, InnerY;
  } Corners[] = {{1, 1, 8, 8}, {28, 1, 21, 8}, {28, 28, 21, 21}, {1, 28, 8, 21}};
  for (const auto& C : Corners) {
    EXPECT_EQ(Hex(Bitmap.Pixel(C.OuterX, C.OuterY)), "FF000000") << C.OuterX << "," << C.OuterY;
    EXPECT_EQ(Hex(Bitmap.Pixel(C.InnerX, C.InnerY)), "FFFFFFFF") << C.InnerX << "," << C.InnerY;
  }
  EXPECT_EQ(Bitmap.Pixel(15, 15), 0xFF000000u);  // the centre is still the whole cell
}

TEST(GenerateIdenticon, UnusedBitDoesNotChangeThePicture) {
  for (const TSize& S : {TSize{30, 15}, TSize{100, 100}}) {
    TBitmap32 Plain, WithBit26;
    Plain.SetSize(S.Width, S.Height);
    WithBit26.SetSize(S.Width, S.Height);
    Render(Plain, 0);
    Render(WithBit26, 67108864);
    EXPECT_TRUE(std::equal(Plain.Bits(), Plain.Bits() + Plain.PixelCount(), WithBit26.Bits()));
  }
}

TEST(GenerateIdenticon, PictureDependsOnlyOnValueAndSize) {
  TBitmap32 Fresh, Reused;
  Fresh.SetSize(97, 61);
  Reused.SetSize(97, 61);
  Render(Fresh, -939469233);

  Render(Reused, 21040561);
  Render(Reused, -939469233);
  EXPECT_TRUE(std::equal(Fresh.Bits(), Fresh.Bits() + Fresh.PixelCount(), Reused.Bits()));

  // A half-transparent leftover would show through any blend that read it.
  std::fill_n(Reused.Bits(), Reused.PixelCount(), 0x80123456u);
  Render(Reused, -939469233);
  EXPECT_TRUE(std::equal(Fresh.Bits(), Fresh.Bits() + Fresh.PixelCount(), Reused.Bits()));
}

// Empty, negative and extremely thin rasters: no crash, nothing written outside the
// pixel memory (the sanitizer build watches that), and the thin ones still right.
TEST(GenerateIdenticon, EmptyAndDegenerateRasters) {
  const TSize Sizes[] = {{0, 0},
                         {0, 5},
                         {5, 0},
                         {-3, 7},
                         {7, -3},
                         {-5, -5},
                         {std::numeric_limits<int>::min(), 4},
                         {1, 100000},
                         {100000, 1}};
  for (const TSize& S : Sizes) {
    TBitmap32 Bitmap;
    Bitmap.SetSize(S.Width, S.Height);
    const int Width = std::max(S.Width, 0), Height = std::max(S.Height, 0);
    ASSERT_EQ(Bitmap.Width(), Width);
    ASSERT_EQ(Bitmap.Height(), Height);
    for (std::int32_t Value : {0, -1, 21040561}) {
      SCOPED_TRACE(std::to_string(S.Width) + "x" + std::to_string(S.Height) + " value " +
                   std::to_string(Value));
      Render(Bitmap, Value);
      if (Width == 0 || Height == 0)
        EXPECT_EQ(Bitmap.Bits(), nullptr);
      else
        EXPECT_TRUE(MatchesReference(Bitmap, ReferenceIdenticon(Width, Height, Value)));
    }
  }
}

TEST(GenerateIdenticon, InvertedWholeCellDrawsNothing) {
  const TIdentIcon32 Icon;
  for (const TSize& S : {TSize{30, 30}, TSize{31, 17}, TSize{256, 256}})
    for (int Turn = 0; Turn <= 6; ++Turn)
      for (int Cell = 0; Cell < 9; ++Cell)
        EXPECT_TRUE(
            Icon.PatchPolygons(S.Width, S.Height, 0, float(Cell % 3), float(Cell / 3), Turn, true)
                .empty());
  // Drawn through the renderer: any edge would leave grey on white.
  TBitmap32 Bitmap;
  Bitmap.SetSize(31, 31);
  Render(Bitmap, 16516);
  for (std::size_t I = 0; I < Bitmap.PixelCount(); ++I)
    ASSERT_EQ(Hex(Bitmap.Bits()[I]), "FFFFFFFF") << "pixel " << I;
}

// --- The figure table -------------------------------------------------------------

const double FigureAreas[16] = {1,    0.5,  0.5,  0.25, 0.5,  0.5,   0.375, 0.375,
                                0.25, 0.25, 0.25, 0.25, 0.25, 0.125, 0.125, 0.125};
const std::size_t FigurePointCounts[16] = {4, 3, 3, 4, 4, 4, 7, 3, 4, 5, 4, 3, 3, 3, 3, 4};

TArrayOfFloatPoint Scaled(const TArrayOfFloatPoint& Polygon, float Factor) {
  TArrayOfFloatPoint Out;
  for (const TFloatPoint& P : Polygon)
    Out.push_back({P.X * Factor, P.Y * Factor});
  return Out;
}

// Even-odd: a ray to the right crosses the outline an odd number of times.
bool InsideEvenOdd(const TArrayOfFloatPoint& Polygon, double X, double Y) {
  bool Inside = false;
  for (std::size_t I = 0, J = Polygon.size() - 1; I < Polygon.size(); J = I++) {
    const TFloatPoint& A = Polygon[I];
    const TFloatPoint& B = Polygon[J];
    if ((A.Y > Y) != (B.Y > Y) && X < A.X + (Y - A.Y) * (B.X - A.X) / (B.Y - A.Y))
      Inside = !Inside;
  }
  return Inside;
}

// On a grid of eighths every point where a figure crosses or touches itself is a grid
// corner, so no grid square holds two different windings and the measure is exact.
TEST(FigureTable, EvenOddAreasOfTheSixteenFigures) {
  const TIdentIcon32 Icon;
  for (int I = 0; I < 16; ++I) {
    const TArrayOfFloatPoint& Figure = Icon.Shapes()[std::size_t(I)];
    EXPECT_EQ(Figure.size(), FigurePointCounts[I]) << "figure " << I;
    EXPECT_NEAR(EvenOddArea({Scaled(Figure, 8)}, {0, 0, 8, 8}) / 64, FigureAreas[I], 1e-12)
        << "figure " << I;
  }
}

TEST(FigureTable, SelfCrossingFiguresFillTheRightRegions) {
  struct TCase {
    int Figure;
    std::vector<TFloatPoint> Inside, Outside;
  };
  const TCase Cases[] = {
      {3, {{0.25, 0.1}, {0.25, 0.9}}, {{0.05, 0.5}, {0.45, 0.5}}},
      {6, {{0.5, 0.3}, {0.2, 0.9}, {0.8, 0.9}}, {{0.5, 0.7}}},
      {9, {{0.1, 0.6}, {0.6, 0.1}}, {{0.25, 0.25}, {0.7, 0.7}}},
  };
  const TIdentIcon32 Icon;
  for (const TCase& C : Cases) {
    const TArrayOfFloatPoint& Figure = Icon.Shapes()[std::size_t(C.Figure)];
    for (const TFloatPoint& P : C.Inside)
      EXPECT_TRUE(InsideEvenOdd(Figure, P.X, P.Y))
          << "figure " << C.Figure << " at " << P.X << "," << P.Y;
    for (const TFloatPoint& P : C.Outside)
      EXPECT_FALSE(InsideEvenOdd(Figure, P.X, P.Y))
          << "figure " << C.Figure << " at " << P.X << "," << P.Y;
  }
}

// On a 21 x 21 raster a cell is drawn 8 pixels across from -0.5, so the points where
// inverted figures 3 and 9 touch themselves fall inside a pixel. There the two
// outlines only add up if they run the same way round; the signed sum of the outlines
// shows the same fault over the whole cell.
TEST(FigureTable, InvertedFiguresAreTheCellLessTheFigure) {
  const TIdentIcon32 Icon;
  for (int I = 0; I < 16; ++I) {
    for (int Turn = 0; Turn < 4; ++Turn) {
      const TArrayOfArrayOfFloatPoint Inverted = Icon.PatchPolygons(21, 21, I, 0, 0, Turn, true);
      const double Want = 64 * (1 - FigureAreas[I]);
      double Signed = 0;
      for (const TArrayOfFloatPoint& Polygon : Inverted)
        Signed += SignedArea(Polygon);
      EXPECT_NEAR(Signed, Want, 1e-9) << "figure " << I << " turn " << Turn;
      EXPECT_NEAR(EvenOddArea(Inverted, {-1, -1, 8, 8}), Want, 1e-9)
          << "figure " << I << " turn " << Turn;
    }
  }
}

// The placement worked out independently in double precision: quarter turns
// clockwise about the cell's centre, scaled by d + 1, centred on the cell.
TEST(FigureTable, PatchesAreTurnedScaledAndPlacedOnTheirCell) {
  const TIdentIcon32 Icon;
  for (const TSize& S : {TSize{30, 30}, TSize{256, 256}, TSize{31, 17}}) {
    const double D = double(float(std::min(S.Width, S.Height)) / 3.0f);
    for (int I = 0; I < 16; ++I) {
      for (int Turn = 0; Turn <= 6; ++Turn) {
        for (int Cell = 0; Cell < 9; ++Cell) {
          const int Column = Cell % 3, Row = Cell / 3;
          const TArrayOfArrayOfFloatPoint Patch =
              Icon.PatchPolygons(S.Width, S.Height, I, float(Column), float(Row), Turn, false);
          const TArrayOfFloatPoint& Figure = Icon.Shapes()[std::size_t(I)];
          ASSERT_EQ(Patch.size(), 1u);
          ASSERT_EQ(Patch[0].size(), Figure.size());
          for (std::size_t K = 0; K < Figure.size(); ++K) {
            double X = Figure[K].X - 0.5, Y = Figure[K].Y - 0.5;
            for (int Q = 0; Q < Turn % 4; ++Q) {
              const double Old = X;
              X = -Y;  // clockwise on the screen, y pointing down
              Y = Old;
            }
            EXPECT_NEAR(Patch[0][K].X, X * (D + 1) + (Column + 0.5) * D, 1e-4)
                << "figure " << I << " turn " << Turn << " point " << K;
            EXPECT_NEAR(Patch[0][K].Y, Y * (D + 1) + (Row + 0.5) * D, 1e-4)
                << "figure " << I << " turn " << Turn << " point " << K;
          }
        }
      }
    }
  }
}

// Each value was put together field by field, and what it must decode to was written
// down from those fields, not by running the decoder: green and blue differ, the side
// and corner figures look different under every quarter turn, and every turn is taken
// from bits that are set for it. A swap of two channels or a turn read from the wrong
// bits fails here even where the pictures of other tests happen to agree.
TEST(DecodeIdenticon, FieldsWorkedOutByHand) {
  struct TPatch {
    int Figure, X, Y, Turn;
    bool Invert;
  };
  const struct {
    std::int32_t Value;
    TColor32 Foreground, Background;
    std::array<TPatch, 9> Patches;
  } Cases[] = {
      // Centre selector 1 (the diamond) inverted; corner figure 7, turn 2; side figure 5
      // inverted, turn 3, whose bit 16 is also blue's lowest; blue 3, green 10, red 25.
      {-918301123,
       0xFFC85018,
       0xFF37AFE7,
       {{{4, 1, 1, 0, true},
         {5, 1, 0, 3, true},
         {5, 2, 1, 0, true},
         {5, 1, 2, 1, true},
         {5, 0, 1, 2, true},
         {7, 0, 0, 2, false},
         {7, 2, 0, 3, false},
         {7, 2, 2, 0, false},
         {7, 0, 2, 1, false}}}},
      // Centre selector 2 (the square); corner figure 9 inverted, turn 1; side figure 2,
      // turn 1; blue 20, green 3, red 6, and the unused bit 26 set.
      {880052682,
       0xFF3018A0,
       0xFFCFE75F,
       {{{8, 1, 1, 0, false},
         {2, 1, 0, 1, false},
         {2, 2, 1, 2, false},
         {2, 1, 2, 3, false},
         {2, 0, 1, 0, false},
         {9, 0, 0, 1, true},
         {9, 2, 0, 2, true},
         {9, 2, 2, 3, true},
         {9, 0, 2, 0, true}}}},
      // Every bit: the small diamond and figure 15 everywhere, inverted, both turns 3.
      {-1,
       0xFFF8F8F8,
       0xFF070707,
       {{{15, 1, 1, 0, true},
         {15, 1, 0, 3, true},
         {15, 2, 1, 0, true},
         {15, 1, 2, 1, true},
         {15, 0, 1, 2, true},
         {15, 0, 0, 3, true},
         {15, 2, 0, 0, true},
         {15, 2, 2, 1, true},
         {15, 0, 2, 2, true}}}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE("value " + std::to_string(Case.Value));
    const TIdenticonDesign Design = DecodeIdenticon(Case.Value);
    EXPECT_EQ(Design.Foreground, Case.Foreground);
    EXPECT_EQ(Design.Background, Case.Background);
    for (std::size_t I = 0; I < Case.Patches.size(); ++I) {
      const TIdenticonPatch& Got = Design.Patches[I];
      const TPatch& Want = Case.Patches[I];
      SCOPED_TRACE("patch " + std::to_string(I + 1));
      EXPECT_EQ(Got.ShapeIndex, Want.Figure);
      EXPECT_EQ(Got.X, Want.X);
      EXPECT_EQ(Got.Y, Want.Y);
      EXPECT_EQ(Got.Turn % 4, Want.Turn);  // the renderer takes turns modulo 4
      EXPECT_EQ(Got.Invert, Want.Invert);
    }
  }
}

}  // namespace

}  // namespace quiltmark
