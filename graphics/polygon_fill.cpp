#include "polygon_fill.h"

#include <span>

#include "scanline_fill.h"

namespace quiltmark {

namespace {

void Fill(TBitmap32& Bitmap, std::span<const TArrayOfFloatPoint> Polygons, TColor32 Color) {
  TScanlineFill Fill(Bitmap.Width(), Bitmap.Height(), Polygons, Color);
  if (Bitmap.Empty() || Fill.Top() == Fill.Bottom())
    return;
  TRowCells Cells;
  Cells.Prepare(Bitmap.Width(), Fill.EdgeCount());
  for (int Y = Fill.Top(); Y < Fill.Bottom(); ++Y)
    Fill.PaintRow(Y, Bitmap.ScanLine(Y), Cells);
  Bitmap.Changed();
}

}  // namespace

void PolyPolygonFS(TBitmap32& Bitmap, const TArrayOfArrayOfFloatPoint& Points, TColor32 Color) {
  Fill(Bitmap, Points, Color);
}

void PolygonFS(TBitmap32& Bitmap, const TArrayOfFloatPoint& Points, TColor32 Color) {
  Fill(Bitmap, std::span(&Points, 1), Color);
}

}  // namespace quiltmark
