// Anti-aliased polygon fill under the even-odd rule, with exact area coverage (see
// scanline_fill.h for how coverage becomes a blend). Only pixels inside the raster are
// touched; after a fill that touched any row the raster reports a change.
#pragma once

#include "bitmap32.h"
#include "geometry.h"

namespace quiltmark {

void PolygonFS(TBitmap32& Bitmap, const TArrayOfFloatPoint& Points, TColor32 Color);
void PolyPolygonFS(TBitmap32& Bitmap, const TArrayOfArrayOfFloatPoint& Points, TColor32 Color);

}  // namespace quiltmark
