#include "layered_fill.h"

#include <algorithm>

#include "scanline_fill.h"

void TLayeredFill::Add(TArrayOfArrayOfFloatPoint Polygons, TColor32 Color) {
  FLayers.emplace_back(std::move(Polygons), Color);
}

void TLayeredFill::Draw(TBitmap32& Bitmap) const {
  if (Bitmap.Empty())
    return;
  std::vector<TScanlineFill> Fills;
  Fills.reserve(FLayers.size());
  for (const auto& [Polygons, Color] : FLayers)
    Fills.emplace_back(Bitmap.Width(), Bitmap.Height(), Polygons, Color);

  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    TColor32* Line = Bitmap.ScanLine(Y);
    std::fill(Line, Line + Bitmap.Width(), FBackground);
    for (TScanlineFill& Fill : Fills)
      if (Y >= Fill.Top() && Y < Fill.Bottom())
        Fill.FillRow(Line, Y);
  }
  Bitmap.Changed();
}
