#include "identicon.h"

#include <algorithm>
#include <span>

#include "affine_transformation.h"
#include "figures.h"

namespace quiltmark {

namespace {

// The centre patch is never turned, so it only uses figures that a quarter turn keeps.
constexpr std::int32_t CentreFigures[4] = {0, 4, 8, 15};

// The bit field of Count bits from bit First of the value's two's-complement pattern.
std::int32_t Field(std::int32_t Value, int First, int Count) {
  return std::int32_t((std::uint32_t(Value) >> First) & ((1u << Count) - 1));
}

std::int32_t PositiveModulo(std::int32_t A, std::int32_t N) { return (A % N + N) % N; }

}  // namespace

TIdenticonDesign DecodeIdenticon(std::int32_t Value) {
  const std::uint32_t Red = Field(Value, 27, 5) * 8;
  const std::uint32_t Green = Field(Value, 21, 5) * 8;
  const std::uint32_t Blue = Field(Value, 16, 5) * 8;

  const std::int32_t Centre = CentreFigures[Field(Value, 0, 2)];
  const bool CentreInvert = Field(Value, 2, 1);
  const std::int32_t Corner = Field(Value, 3, 4);
  const bool CornerInvert = Field(Value, 7, 1);
  const std::int32_t CornerTurn = Field(Value, 8, 2);
  const std::int32_t Side = Field(Value, 10, 4);
  const bool SideInvert = Field(Value, 14, 1);
  const std::int32_t SideTurn = Field(Value, 15, 2);

  // Clockwise round the centre each side and each corner patch turns once more than
  // the one before it, so the picture keeps its outlines under a quarter turn.
  return {
      Color32(Red, Green, Blue),
      Color32(255 - Red, 255 - Green, 255 - Blue),
      {{{Centre, 1, 1, 0, CentreInvert},
        {Side, 1, 0, SideTurn, SideInvert},
        {Side, 2, 1, SideTurn + 1, SideInvert},
        {Side, 1, 2, SideTurn + 2, SideInvert},
        {Side, 0, 1, SideTurn + 3, SideInvert},
        {Corner, 0, 0, CornerTurn, CornerInvert},
        {Corner, 2, 0, CornerTurn + 1, CornerInvert},
        {Corner, 2, 2, CornerTurn + 2, CornerInvert},
        {Corner, 0, 2, CornerTurn + 3, CornerInvert}}},
  };
}

TIdentIcon32::TIdentIcon32() : FShapes(Figures) {}

const std::array<TArrayOfArrayOfFloatPoint, 16>& TIdentIcon32::InvertedShapes() {
  return InvertedFigures;
}

void TIdentIcon32::GenerateIdenticon(TBitmap32& Bitmap, std::int32_t Value) {
  const TIdenticonDesign Design = DecodeIdenticon(Value);
  // The background and the nine patches are drawn in one pass over the rows; the pixels
  // are those of clearing the raster and then filling the patches one after another.
  FPicture.Restart(Design.Background);
  for (const TIdenticonPatch& P : Design.Patches)
    DrawPatch(Bitmap, P.ShapeIndex, float(P.X), float(P.Y), P.Turn, P.Invert, Design.Foreground);
  FPicture.Draw(Bitmap);
}

namespace {

// Patch ShapeIndex, turned, inverted and placed as PatchPolygons describes, into Out,
// whose memory is kept.
void PlacePatch(const std::array<TArrayOfFloatPoint, 16>& Shapes, int Width, int Height,
                std::int32_t ShapeIndex, float X, float Y, std::int32_t Turn, bool Invert,
                TArrayOfArrayOfFloatPoint& Out) {
  const std::int32_t Index = PositiveModulo(ShapeIndex, 16);
  const std::int32_t Quarter = PositiveModulo(Turn, 4);
  const float D = float(std::max(std::min(Width, Height), 0)) / 3.0f;

  // Inverted: the cell with the figure's even-odd region taken out (may be empty).
  const std::span<const TArrayOfFloatPoint> Shape =
      Invert ? std::span<const TArrayOfFloatPoint>(TIdentIcon32::InvertedShapes()[Index])
             : std::span<const TArrayOfFloatPoint>(&Shapes[Index], 1);

  // Turn about the cell's centre, grow by one pixel so that neighbouring patches
  // overlap by a pixel and leave no seam, and move onto the cell's centre.
  TAffineTransformation T;
  T.Translate(-0.5f, -0.5f);
  T.Rotate(-90.0f * float(Quarter));
  T.Scale(D + 1.0f);
  T.Translate((X + 0.5f) * D, (Y + 0.5f) * D);
  Out.resize(Shape.size());
  for (std::size_t I = 0; I < Shape.size(); ++I) {
    Out[I].resize(Shape[I].size());
    for (std::size_t K = 0; K < Shape[I].size(); ++K)
      Out[I][K] = T.Transform(Shape[I][K]);
  }
}

}  // namespace

TArrayOfArrayOfFloatPoint TIdentIcon32::PatchPolygons(int Width, int Height,
                                                      std::int32_t ShapeIndex, float X, float Y,
                                                      std::int32_t Turn, bool Invert) const {
  TArrayOfArrayOfFloatPoint Patch;
  PlacePatch(FShapes, Width, Height, ShapeIndex, X, Y, Turn, Invert, Patch);
  return Patch;
}

void TIdentIcon32::DrawPatch(const TBitmap32& Bitmap, std::int32_t ShapeIndex, float X, float Y,
                             std::int32_t Turn, bool Invert, TColor32 Color) {
  PlacePatch(FShapes, Bitmap.Width(), Bitmap.Height(), ShapeIndex, X, Y, Turn, Invert, FPatch);
  FPicture.Add(FPatch, Color);
}

}  // namespace quiltmark
