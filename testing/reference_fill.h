// A slow, independent renderer that the tests hold the fast fill against.
//
// It shares no code with the fill: every polygon is clipped (Sutherland-Hodgman)
// against every pixel square it may reach, and the clipped piece's signed area is
// summed in double precision. Clipping against a half-plane keeps the integral of the
// winding number inside it, so self-crossing figures need no special care. The sums
// are then folded even-odd, turned into an alpha by a gamma table computed with
// std::pow, and blended with plain integer rounding.
//
// It takes only the patch polygons and the decoded design from the renderer; the
// clear, the coverage, the fold, the gamma and the blend are its own. Test use only:
// clipping against every pixel makes it far slower than the fill.
#pragma once

#include <cstdint>
#include <vector>

#include "color.h"
#include "geometry.h"

namespace quiltmark {

// Pixels [X0, X1) x [Y0, Y1). May reach outside a raster (for measuring areas).
struct TPixelWindow {
  int X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  int Width() const { return X1 - X0; }
  int Height() const { return Y1 - Y0; }
};

// Anticlockwise on the screen (y down) counts positive.
double SignedArea(const TArrayOfFloatPoint& Polygon);

// For each pixel of the window, row after row, the sum over the polygons of their
// signed area within the pixel's square.
std::vector<double> PixelCoverage(const TArrayOfArrayOfFloatPoint& Polygons,
                                  const TPixelWindow& Window);

// The area of the set's even-odd region, measured on the unit pixel grid of the
// window. Exact (to rounding) when no pixel holds two different non-zero winding
// numbers; the window must contain the whole set.
double EvenOddArea(const TArrayOfArrayOfFloatPoint& Polygons, const TPixelWindow& Window);

// The blend alpha of a pixel with coverage C under a fill colour of alpha 255:
// even-odd fold in 16.16 fixed point, then the gamma curve.
std::uint8_t ReferenceAlpha(double C);

// F's red, green and blue with alpha A blended over B; alpha by the source-over rule.
TColor32 ReferenceBlend(TColor32 F, std::uint8_t A, TColor32 B);

struct TReferencePicture {
  TPixelWindow Window;
  std::vector<TColor32> Pixels;  // row after row within the window
  // Per pixel: every fill covered it fully or not at all, so the result has no
  // rounding latitude and must match exactly.
  std::vector<bool> Exact;

  TColor32 Pixel(int X, int Y) const { return Pixels[Index(X, Y)]; }
  bool IsExact(int X, int Y) const { return Exact[Index(X, Y)]; }
  std::size_t Index(int X, int Y) const;
};

// What the renderer should draw for Value on a Width x Height raster, computed only
// within Window, which must lie inside the raster.
TReferencePicture ReferenceIdenticon(int Width, int Height, std::int32_t Value,
                                     const TPixelWindow& Window);
TReferencePicture ReferenceIdenticon(int Width, int Height, std::int32_t Value);

}  // namespace quiltmark
