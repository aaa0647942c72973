// TLayeredFill: a background and polygon sets filled over it one after another, drawn
// in a single pass from the top row down.
//
// The pixels are exactly those of Clear(Background) followed by one PolyPolygonFS per
// layer, in the order the layers were added. Only the order of the work differs: the
// raster is drawn row by row, each row by all layers while it is still in the cache,
// instead of the whole raster being written once for the clear and again for each layer.
//
// An object that draws picture after picture (Restart, Add, Draw) keeps its memory from
// one to the next, and then allocates nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "bitmap32.h"
#include "geometry.h"
#include "scanline_fill.h"

namespace quiltmark {

class TLayeredFill {
public:
  explicit TLayeredFill(TColor32 Background = 0) : FBackground(Background) {}

  // Forgets the layers and starts a new picture on this background.
  void Restart(TColor32 Background);

  void Add(const TArrayOfArrayOfFloatPoint& Polygons, TColor32 Color);

  // Draws into the raster and reports one change; does nothing on an empty raster.
  void Draw(TBitmap32& Bitmap);

private:
  struct TLayer {
    std::size_t First, End;  // its polygons in FPolygons
    TColor32 Color;
  };

  TColor32 FBackground;
  // The layers' polygons, one after another; entries past FPolygonCount are spare
  // memory from earlier pictures.
  std::vector<TArrayOfFloatPoint> FPolygons;
  std::size_t FPolygonCount = 0;
  std::vector<TLayer> FLayers;
  std::vector<TScanlineFill> FFills;  // as many as there ever were layers
  std::vector<TBlendTable> FTables;   // one per colour of the layers; never shrinks
  TRowCells FCells;
  std::vector<TScanlineFill*> FActive;  // the layers that reach the row being drawn
};

}  // namespace quiltmark
