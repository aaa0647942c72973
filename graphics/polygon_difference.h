// The difference of two polygon sets under the even-odd rule.
//
// The result's even-odd fill is exactly the region covered by an odd number of the
// subject polygons, less the region covered by an odd number of the clip polygons.
// Coordinates are snapped to a grid of 1/1024 before the integer arithmetic, so input
// on that grid (such as multiples of 1/4) gives an exact result.
//
// Every outer outline of the result runs anticlockwise on the screen and every hole
// clockwise, so that a signed-area fill adds outlines that touch at a point instead
// of letting them cancel. A polygon of fewer than three points is ignored; the result
// may be empty.
#pragma once

#include <stdexcept>

#include "geometry.h"

namespace quiltmark {

// Thrown for a coordinate that does not fit the integer grid.
class EPolygonRangeError : public std::range_error {
public:
  EPolygonRangeError() : std::range_error("Coordinate exceeds range bounds") {}
};

TArrayOfArrayOfFloatPoint PolygonDifference(const TArrayOfArrayOfFloatPoint& Subjects,
                                            const TArrayOfArrayOfFloatPoint& Clips);

}  // namespace quiltmark
