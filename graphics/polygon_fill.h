// Anti-aliased polygon fill under the even-odd rule, with exact area coverage.
//
// A pixel's coverage c is the signed area of the polygons within its square (the
// integral of the winding number: anticlockwise on the screen counts positive,
// clockwise negative); all polygons of a set add into the same sums. The coverage is
// folded even-odd, turned into an alpha by the gamma table and the fill colour's alpha,
// and the colour is blended onto the raster with that alpha. Only pixels inside the
// raster are touched; after a fill the raster reports a change.
#pragma once

#include "bitmap32.h"
#include "geometry.h"

void PolygonFS(TBitmap32& Bitmap, const TArrayOfFloatPoint& Points, TColor32 Color);
void PolyPolygonFS(TBitmap32& Bitmap, const TArrayOfArrayOfFloatPoint& Points, TColor32 Color);
