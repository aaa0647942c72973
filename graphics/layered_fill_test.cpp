#include "layered_fill.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "polygon_fill.h"

namespace quiltmark {

namespace {

using TLayers = std::vector<std::pair<TArrayOfArrayOfFloatPoint, TColor32>>;

// Layers that overlap each other and the raster's sides, some crossing themselves, in
// colours opaque and translucent.
TLayers ScatteredLayers(int Width, int Height, unsigned Seed) {
  std::mt19937 Random(Seed);
  const auto Coordinate = [&](int Side) {
    return std::uniform_real_distribution<float>(-0.2f * Side, 1.2f * Side)(Random);
  };
  TLayers Layers;
  for (int L = 0; L < 6; ++L) {
    TArrayOfArrayOfFloatPoint Set;
    for (int P = 0, Count = 1 + int(Random() % 2); P < Count; ++P) {
      TArrayOfFloatPoint Polygon;
      for (int V = 0, Corners = 3 + int(Random() % 4); V < Corners; ++V)
        Polygon.push_back({Coordinate(Width), Coordinate(Height)});
      Set.push_back(Polygon);
    }
    Layers.emplace_back(Set, TColor32(Random() | (L % 2 == 0 ? 0xFF000000u : 0u)));
  }
  // Axis-parallel edges on whole and half pixels, and a layer across the whole width.
  const float W = float(Width), H = float(Height);
  Layers.push_back({{{{2, 1}, {W / 2, 1}, {W / 2, H - 1.5f}, {2, H - 1.5f}}}, 0xFF204060u});
  Layers.push_back({{{{-5, -5}, {W + 5, -5}, {W + 5, H / 3}, {-5, H / 3}}}, 0x80FFFFFFu});
  return Layers;
}

// Three by three tiles that overlap their neighbours by a pixel, as the patches of a
// picture do, so that most of a row lies under one layer only.
TLayers TiledLayers(int Width, int Height, unsigned Seed) {
  std::mt19937 Random(Seed);
  const float Tile = Width / 3.0f, TileHeight = Height / 3.0f;
  TLayers Layers;
  for (int Row = 0; Row < 3; ++Row)
    for (int Column = 0; Column < 3; ++Column) {
      const float Left = Column * Tile - 0.5f, Top = Row * TileHeight - 0.5f;
      const float Right = Left + Tile + 1, Bottom = Top + TileHeight + 1;
      std::uniform_real_distribution<float> X(Left, Right), Y(Top, Bottom);
      TArrayOfFloatPoint Shape = {{Left, Top}, {Right, Top}, {Right, Bottom}, {Left, Bottom}};
      if (Column > 0)  // a quadrilateral with a corner on each side of the tile
        Shape = {{X(Random), Top}, {Right, Y(Random)}, {X(Random), Bottom}, {Left, Y(Random)}};
      const TColor32 Color = Column == 1 ? 0x90FF8000u : TColor32(0xFF000000u | Random());
      Layers.push_back({{Shape}, Color});
    }
  return Layers;
}

// Draws the layers both ways and compares every pixel.
void ExpectSameAsFillingInTurn(int Width, int Height, const TLayers& Layers) {
  const TColor32 Background = 0xFF336699u;

  TBitmap32 Expected;
  Expected.SetSize(Width, Height);
  Expected.Clear(Background);
  for (const auto& [Set, Color] : Layers)
    PolyPolygonFS(Expected, Set, Color);

  TBitmap32 Actual;
  Actual.SetSize(Width, Height);
  Actual.Clear(0x12345678u);  // whatever was there before must not show
  TLayeredFill Picture(Background);
  for (const auto& [Set, Color] : Layers)
    Picture.Add(Set, Color);
  Picture.Draw(Actual);

  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      ASSERT_EQ(Actual.Pixel(X, Y), Expected.Pixel(X, Y))
          << "pixel " << X << "," << Y << " of " << Width << "x" << Height;
}

TEST(LayeredFill, GivesThePixelsOfFillingTheLayersInTurn) {
  for (unsigned Seed = 1; Seed <= 20; ++Seed) {
    SCOPED_TRACE(Seed);
    const int Width = 37 + int(Seed) * 5, Height = 23 + int(Seed) * 3;
    ExpectSameAsFillingInTurn(Width, Height, ScatteredLayers(Width, Height, Seed));
    ExpectSameAsFillingInTurn(Width, Height, TiledLayers(Width, Height, Seed));
  }
}

TEST(LayeredFill, WideRasterGivesTheSamePixels) {
  // Rows far wider than the caches' lines and the tables' reach.
  const int Width = 4099, Height = 97;
  for (unsigned Seed = 1; Seed <= 2; ++Seed) {
    SCOPED_TRACE(Seed);
    ExpectSameAsFillingInTurn(Width, Height, ScatteredLayers(Width, Height, Seed));
    ExpectSameAsFillingInTurn(Width, Height, TiledLayers(Width, Height, Seed));
  }
}

// One object drawing picture after picture keeps its memory: nothing of an earlier
// picture, larger or smaller, with more layers or other colours, may show in a later one.
TEST(LayeredFill, ReusedForPictureAfterPictureGivesTheSamePixels) {
  const TColor32 Backgrounds[] = {0xFF336699u, 0xFF000000u, 0x80FFFFFFu};
  TLayeredFill Reused;
  for (unsigned Seed = 1; Seed <= 12; ++Seed) {
    SCOPED_TRACE(Seed);
    const int Width = 5 + int(Seed * 37 % 90), Height = 3 + int(Seed * 53 % 70);
    const TColor32 Background = Backgrounds[Seed % 3];
    const TLayers Layers =
        Seed % 2 ? ScatteredLayers(Width, Height, Seed) : TiledLayers(Width, Height, Seed);

    TBitmap32 Expected, Actual;
    Expected.SetSize(Width, Height);
    Actual.SetSize(Width, Height);
    TLayeredFill Fresh(Background);
    Reused.Restart(Background);
    for (const auto& [Set, Color] : Layers) {
      Fresh.Add(Set, Color);
      Reused.Add(Set, Color);
    }
    Fresh.Draw(Expected);
    Reused.Draw(Actual);
    ASSERT_TRUE(std::equal(Actual.Bits(), Actual.Bits() + Actual.PixelCount(), Expected.Bits()));
  }
}

TEST(LayeredFill, EmptyRasterAndNoLayers) {
  TBitmap32 B;
  TLayeredFill Picture(0xFF000000u);
  Picture.Add({{{0, 0}, {5, 0}, {5, 5}}}, 0xFFFFFFFFu);
  Picture.Draw(B);  // nothing to draw on
  EXPECT_TRUE(B.Empty());

  B.SetSize(3, 2);
  int Changes = 0;
  B.OnChange = [&] { ++Changes; };
  TLayeredFill(0xFF0000FFu).Draw(B);
  EXPECT_EQ(Changes, 1);
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 3; ++X)
      EXPECT_EQ(B.Pixel(X, Y), 0xFF0000FFu);
}

}  // namespace

}  // namespace quiltmark
