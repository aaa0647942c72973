// Each raster row is set to the background and then painted by each layer that reaches
// it, in turn, as the layers' own fills would do it.
//
// A row that every layer draws as the row above (only vertical edges cross it), with no
// layer starting or ending there, is a copy of the row above (steady_rows.h).
#include "layered_fill.h"

#include <algorithm>

#include "pixel_loops.h"

namespace quiltmark {

void TLayeredFill::Restart(TColor32 Background) {
  FBackground = Background;
  FPolygonCount = 0;
  FLayers.clear();
}

void TLayeredFill::Add(const TArrayOfArrayOfFloatPoint& Polygons, TColor32 Color) {
  const std::size_t First = FPolygonCount;
  for (const TArrayOfFloatPoint& P : Polygons) {
    if (FPolygonCount == FPolygons.size())
      FPolygons.emplace_back();
    FPolygons[FPolygonCount++].assign(P.begin(), P.end());
  }
  FLayers.push_back({First, FPolygonCount, Color});
}

void TLayeredFill::Draw(TBitmap32& Bitmap) {
  if (Bitmap.Empty())
    return;
  const int Width = Bitmap.Width(), Height = Bitmap.Height();
  if (FFills.size() < FLayers.size())
    FFills.resize(FLayers.size());
  std::size_t Edges = 0;
  std::size_t Tables = 0;
  FTables.reserve(FLayers.size());  // the fills keep pointers into it
  for (std::size_t I = 0; I < FLayers.size(); ++I) {
    const TLayer& L = FLayers[I];
    // One table per colour: most pictures have one or two.
    std::size_t T = 0;
    while (T < Tables && FTables[T].Color != L.Color)
      ++T;
    if (T == Tables) {
      if (Tables == FTables.size())
        FTables.emplace_back();
      FTables[T].Build(L.Color, FBackground);
      ++Tables;
    }
    FFills[I].Reset(Width, Height, std::span(FPolygons.data() + L.First, FPolygons.data() + L.End),
                    L.Color, FTables[T]);
    Edges = std::max(Edges, FFills[I].EdgeCount());
  }
  FCells.Prepare(Width, Edges);

  // The layers that reach the current row, in their order; they only change at rows
  // where a layer starts or ends.
  std::vector<TScanlineFill*>& Active = FActive;
  int NextChange = 0;
  for (int Y = 0; Y < Height; ++Y) {
    bool Repeats = Y > 0 && Y < NextChange;
    if (Y >= NextChange) {
      Active.clear();
      NextChange = Height;
      for (std::size_t I = 0; I < FLayers.size(); ++I) {
        TScanlineFill& Fill = FFills[I];
        if (Fill.Top() == Fill.Bottom())
          continue;
        if (Y >= Fill.Top() && Y < Fill.Bottom())
          Active.push_back(&Fill);
        NextChange = std::min(NextChange, Y < Fill.Top()      ? Fill.Top()
                                          : Y < Fill.Bottom() ? Fill.Bottom()
                                                              : Height);
      }
    }
    for (const TScanlineFill* Fill : Active)
      Repeats &= Fill->SameAsRowAbove(Y);
    TColor32* Line = Bitmap.ScanLine(Y);
    if (Repeats) {
      const TColor32* Above = Bitmap.ScanLine(Y - 1);
      std::copy(Above, Above + Width, Line);
      continue;
    }
    FillPixels(Line, Width, FBackground);
    for (TScanlineFill* Fill : Active)
      Fill->PaintRow(Y, Line, FCells);
  }
  Bitmap.Changed();
}

}  // namespace quiltmark
