// The polygon fill held against the slow clipping reference on polygons of every kind,
// not only the identicon's patches: crossing themselves, far smaller and far larger than
// a pixel, partly or wholly off the raster, several in one set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "polygon_fill.h"
#include "reference_fill.h"

namespace quiltmark {

namespace {

// How the corners of a polygon are drawn at random, given the raster's size.
enum class TKind { Scattered, Tiny, Huge, OffRaster, OnGrid };

const char* Name(TKind Kind) {
  const char* Names[] = {"scattered", "tiny", "huge", "off-raster", "on-grid"};
  return Names[int(Kind)];
}

TArrayOfFloatPoint RandomPolygon(TKind Kind, int Width, int Height, std::mt19937& Random) {
  const auto Uniform = [&](double Low, double High) {
    return float(std::uniform_real_distribution<double>(Low, High)(Random));
  };
  const int Corners = 3 + int(Random() % 6);
  TArrayOfFloatPoint Polygon;
  switch (Kind) {
    case TKind::Scattered:  // over the raster and a little beyond
      for (int I = 0; I < Corners; ++I)
        Polygon.push_back(
            {Uniform(-0.3 * Width, 1.3 * Width), Uniform(-0.3 * Height, 1.3 * Height)});
      break;
    case TKind::Tiny: {  // within a pixel or two, down to a hundredth of one
      const float X = Uniform(0, Width), Y = Uniform(0, Height);
      const double Size = std::pow(10.0, Uniform(-2, 0.3));
      for (int I = 0; I < Corners; ++I)
        Polygon.push_back({X + Uniform(0, Size), Y + Uniform(0, Size)});
      break;
    }
    case TKind::Huge:  // corners up to a hundred thousand pixels away, edges across the raster
      for (int I = 0; I < Corners; ++I) {
        const double Reach = std::pow(10.0, Uniform(1, 5));
        Polygon.push_back({Uniform(-Reach, Width + Reach), Uniform(-Reach, Height + Reach)});
      }
      break;
    case TKind::OffRaster: {  // mostly beside the raster, on one side or across a corner
      const float DX = (Random() % 3 == 0 ? 0 : 1.0f) * float(Random() % 2 ? Width : -Width);
      const float DY = (Random() % 3 == 0 ? 0 : 1.0f) * float(Random() % 2 ? Height : -Height);
      for (int I = 0; I < Corners; ++I)
        Polygon.push_back({DX + Uniform(-2, Width + 2), DY + Uniform(-2, Height + 2)});
      break;
    }
    case TKind::OnGrid:  // corners on whole and half pixels: exact coverages
      for (int I = 0; I < Corners; ++I)
        Polygon.push_back({float(int(Random() % unsigned(2 * Width + 5)) - 2) / 2,
                           float(int(Random() % unsigned(2 * Height + 5)) - 2) / 2});
      break;
  }
  return Polygon;
}

// The fill's sums carry rounding errors of far below 1e-6 of a pixel; the reference's
// are smaller still. A coverage within that of a step of the alpha may land on either
// side of it.
constexpr double Latitude = 2e-6;

TEST(FillAgainstReference, RandomPolygonSetsCoverTheirPixelsExactly) {
  constexpr TColor32 Background = 0xFF336699u, Color = 0xFFE0A010u;
  std::mt19937 Random(20240601);
  for (int Trial = 0; Trial < 3000; ++Trial) {
    const TKind Kind = TKind(Trial % 5);
    const int Width = 1 + int(Random() % 29), Height = 1 + int(Random() % 23);
    TArrayOfArrayOfFloatPoint Set;
    for (int P = 0, Count = 1 + int(Random() % 3); P < Count; ++P)
      Set.push_back(RandomPolygon(Kind, Width, Height, Random));

    TBitmap32 Bitmap;
    Bitmap.SetSize(Width, Height);
    Bitmap.Clear(Background);
    PolyPolygonFS(Bitmap, Set, Color);

    const std::vector<double> Coverage = PixelCoverage(Set, {0, 0, Width, Height});
    int Faults = 0;
    std::string Examples;
    for (int Y = 0; Y < Height; ++Y)
      for (int X = 0; X < Width; ++X) {
        const double C = Coverage[std::size_t(Y) * std::size_t(Width) + std::size_t(X)];
        const TColor32 Got = Bitmap.Pixel(X, Y);
        bool Matches = false;
        for (double Near : {C, C - Latitude, C + Latitude})
          Matches = Matches || Got == ReferenceBlend(Color, ReferenceAlpha(Near), Background);
        if (!Matches && ++Faults <= 4) {
          char Text[96];
          std::snprintf(Text, sizeof Text, " (%d,%d) coverage %.9f got %08X;", X, Y, C,
                        unsigned(Got));
          Examples += Text;
        }
      }
    EXPECT_EQ(Faults, 0) << "trial " << Trial << ", " << Name(Kind) << " polygons on " << Width
                         << "x" << Height << ":" << Examples;
  }
}

}  // namespace

}  // namespace quiltmark
