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

}  // namespace quiltmark
