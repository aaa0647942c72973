#include "png_palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bitmap32.h"
#include "identicon.h"

namespace quiltmark {

namespace {

struct TRaster {
  std::size_t Width, Height;
  std::vector<TColor32> Pixels;
  const TColor32* Row(std::size_t Y) const { return Pixels.data() + Y * Width; }
};

TRaster MakeRaster(std::size_t Width, std::size_t Height,
                   const std::function<TColor32(std::size_t, std::size_t)>& Colour) {
  TRaster Raster{Width, Height, {}};
  for (std::size_t Y = 0; Y < Height; ++Y)
    for (std::size_t X = 0; X < Width; ++X)
      Raster.Pixels.push_back(Colour(X, Y));
  return Raster;
}

TRaster IdenticonRaster(std::int32_t Value, int Side) {
  TBitmap32 Bitmap;
  Bitmap.SetSize(Side, Side);
  TIdentIcon32().GenerateIdenticon(Bitmap, Value);
  return {std::size_t(Side), std::size_t(Side), {Bitmap.Bits(), Bitmap.Bits() + Side * Side}};
}

// The obvious mapping: each colour's index is the number of colours seen before its first
// pixel; none past 256 colours.
struct TMapping {
  std::vector<TColor32> Colours;
  std::vector<std::uint8_t> Indices;
};
std::optional<TMapping> SlowMapping(const TRaster& Raster) {
  std::map<TColor32, std::uint8_t> IndexOf;
  TMapping Mapping;
  for (const TColor32 C : Raster.Pixels) {
    if (!IndexOf.contains(C)) {
      if (IndexOf.size() == 256)
        return std::nullopt;
      IndexOf[C] = std::uint8_t(IndexOf.size());
      Mapping.Colours.push_back(C);
    }
    Mapping.Indices.push_back(IndexOf[C]);
  }
  return Mapping;
}

// The three ways of mapping a raster: MapRows at once, as the encoder does where the rows
// are kept whole; each row by MapRow or MapRowBelow, as it does where they are streamed;
// and every row plainly by MapRow.
enum class TWay { Rows, RowByRow, Plain };

// The raster mapped one of those ways; none past 256 colours.
std::optional<TMapping> Mapped(TPalette& Palette, const TRaster& Raster, TWay Way) {
  Palette.Clear();
  TMapping Mapping;
  Mapping.Indices.resize(Raster.Pixels.size());
  const std::size_t Width = Raster.Width;
  if (Way == TWay::Rows &&
      !Palette.MapRows(Raster.Row(0), Width, Width, Raster.Height, Mapping.Indices.data(), Width))
    return std::nullopt;
  for (std::size_t Y = 0; Way != TWay::Rows && Y < Raster.Height; ++Y) {
    std::uint8_t* Out = Mapping.Indices.data() + Y * Width;
    const bool Mapped =
        Y == 0 || Way == TWay::Plain
            ? Palette.MapRow(Raster.Row(Y), Width, Out)
            : Palette.MapRowBelow(Raster.Row(Y), Raster.Row(Y - 1), Out - Width, Width, Out);
    if (!Mapped)
      return std::nullopt;
  }
  for (int I = 0; I < Palette.Count(); ++I)
    Mapping.Colours.push_back(Palette.Colour(I));
  return Mapping;
}

}  // namespace

// One palette for every raster, cleared between them as the encoder's is: a colour of an
// earlier raster must not keep its index.
TEST(PngPalette, MapsEachPixelAsTheObviousMappingDoes) {
  // Colours, one for each I up to 256, far apart in every channel.
  const auto Spread = [](std::size_t I) {
    return 0xFF000000u | TColor32(I) << 12 | TColor32(I * 37 & 0xFFF);
  };
  const struct TCase {
    const char* Name;
    TRaster Raster;
  } Cases[] = {
      {"256 colours, the second row reversed",
       MakeRaster(256, 2, [&](std::size_t X, std::size_t Y) { return Spread(Y ? 255 - X : X); })},
      {"one colour", MakeRaster(5, 3, [](std::size_t, std::size_t) { return 0xFF336699u; })},
      {"the first pixel 0, then colours that differ in alpha alone",
       MakeRaster(4, 3,
                  [](std::size_t X, std::size_t Y) {
                    return X + Y == 0 ? 0u : TColor32((X + Y) % 3 * 0x7F) << 24 | 0x123456u;
                  })},
      {"rows of an earlier raster's colours in another order",
       MakeRaster(9, 4, [&](std::size_t X, std::size_t Y) { return Spread((X * 31 + Y) % 7); })},
      {"rows that repeat the row above but at the edges of 64-pixel blocks",
       MakeRaster(130, 5,
                  [](std::size_t X, std::size_t Y) {
                    const bool Edge = X == 0 || X == 63 || X == 64 || X == 127 || X == 129;
                    return Edge && Y % 2 ? 0xFF000000u | TColor32(X * 1000 + Y) : 0xFFFFFFFFu;
                  })},
      {"a new colour after pixels that repeat the row above",
       MakeRaster(3, 2,
                  [](std::size_t X, std::size_t Y) {
                    return X == 2 ? 0x80123456u : X == 1 && Y == 1 ? 0xFFFFFFFFu : 0u;
                  })},
      {"an identicon", IdenticonRaster(123456789, 130)},
      {"257 colours", MakeRaster(100, 3,
                                 [&](std::size_t X, std::size_t Y) {
                                   return Spread(std::min<std::size_t>(Y * 100 + X, 256));
                                 })},
      {"a raster after one of too many colours", IdenticonRaster(-939469233, 37)},
  };
  TPalette Palette;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::optional<TMapping> Expected = SlowMapping(Case.Raster);
    for (const TWay Way : {TWay::Rows, TWay::RowByRow, TWay::Plain}) {
      SCOPED_TRACE(int(Way));
      const std::optional<TMapping> Got = Mapped(Palette, Case.Raster, Way);
      ASSERT_EQ(Got.has_value(), Expected.has_value());
      if (Got) {
        EXPECT_EQ(Got->Colours, Expected->Colours);
        EXPECT_EQ(Got->Indices, Expected->Indices);
      }
    }
  }
}

// The blend's order runs from the first to appear of the two colours farthest apart (alpha
// counting as a channel); colours equally far along keep their order. After Reorder, the
// palette's colours and the indices it maps to follow the new order.
TEST(PngPalette, BlendOrderRunsAlongTheColoursFarthestApart) {
  const struct TCase {
    const char* Name;
    std::vector<TColor32> Colours;  // in the order they first appear
    std::vector<std::uint8_t> NewIndex;
  } Cases[] = {
      {"greys, the darkest first",
       {0xFF646464u, 0xFF000000u, 0xFFC8C8C8u, 0xFF323232u},
       {2, 0, 3, 1}},
      {"greys, the lightest first",
       {0xFFC8C8C8u, 0xFF646464u, 0xFF000000u, 0xFF323232u},
       {0, 1, 3, 2}},
      {"two equally far along", {0xFF320014u, 0xFF000000u, 0xFF640000u, 0xFF321400u}, {1, 0, 3, 2}},
      {"alphas", {0x80808080u, 0xFF808080u, 0x00808080u}, {1, 0, 2}},
      {"one colour", {0xFF123456u}, {0}},
  };
  TPalette Palette;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Palette.Clear();
    std::vector<std::uint8_t> Indices(Case.Colours.size());
    ASSERT_TRUE(Palette.MapRow(Case.Colours.data(), Case.Colours.size(), Indices.data()));
    const std::array<std::uint8_t, 256> NewIndex = Palette.BlendOrder();
    EXPECT_EQ(std::vector(NewIndex.begin(), NewIndex.begin() + Palette.Count()), Case.NewIndex);

    Palette.Reorder(NewIndex);
    ASSERT_TRUE(Palette.MapRow(Case.Colours.data(), Case.Colours.size(), Indices.data()));
    EXPECT_EQ(Indices, Case.NewIndex);
    for (std::size_t I = 0; I < Case.Colours.size(); ++I)
      EXPECT_EQ(Palette.Colour(Case.NewIndex[I]), Case.Colours[I]);
  }
}

TEST(PngPalette, PacksIndicesFromTheHighBits) {
  const struct TCase {
    int Depth;
    std::vector<std::uint8_t> Indices, Packed;
  } Cases[] = {
      {1, {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1}, {0xB1, 0xA0}},
      {2, {3, 0, 1, 2, 2, 1}, {0xC6, 0x90}},
      {4, {1, 2, 3}, {0x12, 0x30}},
      {8, {7, 200, 0}, {7, 200, 0}},
  };
  for (const TCase& Case : Cases) {
    std::vector<std::uint8_t> Out(Case.Packed.size(), 0xEE);
    PackIndices(Case.Indices.data(), Case.Indices.size(), Case.Depth, Out.data());
    EXPECT_EQ(Out, Case.Packed) << "at " << Case.Depth << " bits";
  }
}

// Rows of every width up to 40, so that the 4-bit groups of sixteen and eight and each
// part byte are met, packed to another buffer and in place, against packing bit by bit.
TEST(PngPalette, PacksRowsAsBitByBit) {
  for (const int Depth : {1, 2, 4, 8})
    for (std::size_t Width = 1; Width <= 40; ++Width) {
      SCOPED_TRACE(std::to_string(Width) + " indices at " + std::to_string(Depth) + " bits");
      constexpr std::size_t Height = 3;
      const std::size_t RowBytes = RowBytesAt(Width, Depth);
      std::vector<std::uint8_t> Rows((Width + 1) * Height), Expected(RowBytes * Height, 0);
      for (std::size_t I = 0; I < Rows.size(); ++I)
        Rows[I] = I % (Width + 1) == 0 ? 0xEE : std::uint8_t((I * 37 + I / 5) % (1u << Depth));
      for (std::size_t Y = 0; Y < Height; ++Y)
        for (std::size_t X = 0; X < Width; ++X) {
          const std::size_t Bit = X * std::size_t(Depth);
          Expected[Y * RowBytes + 1 + Bit / 8] |=
              std::uint8_t(Rows[Y * (Width + 1) + 1 + X] << (8 - Depth - Bit % 8));
        }
      std::vector<std::uint8_t> Apart(RowBytes * Height, 0xEE);
      PackRows(Rows.data(), Width, Height, Depth, Apart.data());
      EXPECT_EQ(Apart, Expected);
      PackRows(Rows.data(), Width, Height, Depth, Rows.data());
      EXPECT_EQ(std::vector(Rows.begin(), Rows.begin() + std::ptrdiff_t(Expected.size())),
                Expected);
    }
}

}  // namespace quiltmark
