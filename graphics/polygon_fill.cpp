#include "polygon_fill.h"

#include <span>

#include "scanline_fill.h"

namespace quiltmark {

namespace {

void Fill(TBitmap32& Bitmap, std::span<const TArrayOfFloatPoint> Polygons, TColor32 Color) {
  if (Bitmap.Empty())
    return;
  // Any background will do for the table: pixels that hold it are blended a little faster.
  TBlendTable Table;
  Table.Build(Color, Bitmap.Pixel(0, 0));
  TScanlineFill Fill;
  Fill.Reset(Bitmap.Width(), Bitmap.Height(), Polygons, Color, Table);
  if (Fill.Top() == Fill.Bottom())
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
