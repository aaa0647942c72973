// TLayeredFill: a background and polygon sets filled over it one after another, drawn
// in a single pass from the top row down.
//
// The pixels are exactly those of Clear(Background) followed by one PolyPolygonFS per
// layer, in the order the layers were added. Only the order of the work differs: each
// raster row is cleared and then blended by every layer while it is still in the cache,
// instead of the whole raster being written once for the clear and again for each layer.
#pragma once

#include <utility>
#include <vector>

#include "bitmap32.h"
#include "geometry.h"

class TLayeredFill {
public:
  explicit TLayeredFill(TColor32 Background) : FBackground(Background) {}

  void Add(TArrayOfArrayOfFloatPoint Polygons, TColor32 Color);

  // Draws into the raster and reports one change; does nothing on an empty raster.
  void Draw(TBitmap32& Bitmap) const;

private:
  TColor32 FBackground;
  std::vector<std::pair<TArrayOfArrayOfFloatPoint, TColor32>> FLayers;
};
