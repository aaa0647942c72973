// TLayeredFill: a background and polygon sets filled over it one after another, drawn
// in a single pass from the top row down.
//
// The pixels are exactly those of Clear(Background) followed by one PolyPolygonFS per
// layer, in the order the layers were added. Only the order of the work differs: the
// raster is drawn row by row, each row by all layers while it is still in the cache,
// instead of the whole raster being written once for the clear and again for each layer.
// A raster of more than WriteOnceAbove pixels has each row written only once, without
// being cleared first.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "bitmap32.h"
#include "geometry.h"

namespace quiltmark {

class TLayeredFill {
public:
  // 16 MiB of pixels: more than the caches of a usual machine hold.
  static constexpr std::size_t WriteOnceAbove = std::size_t(1) << 22;

  explicit TLayeredFill(TColor32 Background) : FBackground(Background) {}

  void Add(TArrayOfArrayOfFloatPoint Polygons, TColor32 Color);

  // Draws into the raster and reports one change; does nothing on an empty raster.
  void Draw(TBitmap32& Bitmap) const;

private:
  TColor32 FBackground;
  std::vector<std::pair<TArrayOfArrayOfFloatPoint, TColor32>> FLayers;
};

}  // namespace quiltmark
