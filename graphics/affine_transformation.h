// TAffineTransformation: a 3 x 3 single-precision matrix that maps points as row
// vectors, (x, y, 1) * M. Each operation multiplies its own matrix on the right,
// M := M * Op, so the operations act on a point in the order in which they were called.
#pragma once

#include "geometry.h"

namespace quiltmark {

class TAffineTransformation {
public:
  using TMatrix = float[3][3];

  TAffineTransformation();  // the identity

  void Translate(float Dx, float Dy);
  void Scale(float Factor);  // about the origin, one factor for both axes
  // Alpha in degrees; with y pointing down, -90 is a quarter turn clockwise on the
  // screen, mapping (x, y) to (-y, x). Whole quarter turns use exact 0 and +-1, so a
  // turned figure keeps coordinates that were exact.
  void Rotate(float Alpha);

  TFloatPoint Transform(TFloatPoint P) const;
  TArrayOfFloatPoint Transform(const TArrayOfFloatPoint& Polygon) const;
  TArrayOfArrayOfFloatPoint Transform(const TArrayOfArrayOfFloatPoint& Polygons) const;

  const TMatrix& Matrix() const { return FMatrix; }

  // M := M * Op, each element rounded to single precision.
  void Multiply(const TMatrix& Op);

private:
  TMatrix FMatrix;
};

}  // namespace quiltmark
