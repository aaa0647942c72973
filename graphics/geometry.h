// Points and polygons in drawing coordinates: x to the right, y downwards, in pixels.
// Pixel (x, y) is the square [x, x + 1) x [y, y + 1); there is no half-pixel offset.
#pragma once

#include <vector>

namespace quiltmark {

struct TFloatPoint {
  float X = 0;
  float Y = 0;
  friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

// One closed polygon: the last point joins the first, which is not repeated.
using TArrayOfFloatPoint = std::vector<TFloatPoint>;

// Polygons filled together as one figure.
using TArrayOfArrayOfFloatPoint = std::vector<TArrayOfFloatPoint>;

// floor(V) and ceil(V) held to Low .. High: the raster rows or columns a coordinate
// reaches. Precondition: V is not a NaN, Low <= High. Written without libm's floor and
// ceil, which are calls on baseline x86-64 (Render/<side> measures the fill that uses it).
inline int FloorWithin(double V, int Low, int High) {
  if (!(V > Low))
    return Low;
  if (V >= High)
    return High;
  const int I = int(V);  // rounds towards 0
  return I - (V < I);
}

inline int CeilWithin(double V, int Low, int High) {
  if (V <= Low)
    return Low;
  if (!(V < High))
    return High;
  const int I = int(V);
  return I + (V > I);
}

}  // namespace quiltmark
