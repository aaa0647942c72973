// TIdentIcon32: turns a 32-bit value into an identicon, a 3 x 3 grid of patches drawn
// on a raster.
//
// Bit fields of the value (bit 0 least significant, read from the two's-complement
// pattern):
//   0-1 centre figure (0, 4, 8 or 15)   2 centre invert
//   3-6 corner figure                    7 corner invert     8-9 corner turn
//   10-13 side figure                    14 side invert      15-16 side turn
//   16-20 blue / 8                       21-25 green / 8     27-31 red / 8
// The foreground is opaque with those channels; the background is its complement.
#pragma once

#include <array>
#include <cstdint>

#include "bitmap32.h"
#include "geometry.h"
#include "layered_fill.h"

namespace quiltmark {

// An object keeps the memory of its drawing (the fill's layers and a row's cells, which
// grow with the picture's width, not its area) from one picture to the next, so one
// that draws picture after picture allocates nothing; one thread at a time uses it.
class TIdentIcon32 {
public:
  TIdentIcon32();

  // Clears the whole raster to the background and draws the nine patches. Any raster
  // is accepted, empty or not, square or not. The cells are a third of the shorter
  // side, from the top-left corner; a patch reaches half a pixel past its cell on every
  // side, so on a raster that is not square the grid covers half a pixel past that
  // square (anti-aliased) and the background the rest.
  void GenerateIdenticon(TBitmap32& Bitmap, std::int32_t Value);

  // The sixteen figures, each a polygon in the unit square of one cell.
  const std::array<TArrayOfFloatPoint, 16>& Shapes() const { return FShapes; }

  // The sixteen inverted figures: the cell with the figure's even-odd region taken out.
  static const std::array<TArrayOfArrayOfFloatPoint, 16>& InvertedShapes();

  // One patch as drawn on a raster of the given width and height: figure ShapeIndex
  // (mod 16), turned by Turn (mod 4) quarter turns clockwise, inverted when asked,
  // placed in cell (X, Y). The polygons are in pixel coordinates.
  TArrayOfArrayOfFloatPoint PatchPolygons(int Width, int Height, std::int32_t ShapeIndex, float X,
                                          float Y, std::int32_t Turn, bool Invert) const;

private:
  // Adds one patch to the picture that is drawn on Bitmap.
  void DrawPatch(const TBitmap32& Bitmap, std::int32_t ShapeIndex, float X, float Y,
                 std::int32_t Turn, bool Invert, TColor32 Color);

  // All objects share one immutable table: it is never written after it is built.
  const std::array<TArrayOfFloatPoint, 16>& FShapes;
  TLayeredFill FPicture;
  TArrayOfArrayOfFloatPoint FPatch;  // the patch being placed
};

// The decoded value: the colours and the nine patches in drawing order.
struct TIdenticonPatch {
  std::int32_t ShapeIndex;
  int X, Y;
  std::int32_t Turn;
  bool Invert;
};

struct TIdenticonDesign {
  TColor32 Foreground;
  TColor32 Background;
  std::array<TIdenticonPatch, 9> Patches;
};

TIdenticonDesign DecodeIdenticon(std::int32_t Value);

}  // namespace quiltmark
