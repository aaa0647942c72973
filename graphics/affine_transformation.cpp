/*
 * Builds up one matrix from successive moves, scalings and turns, then maps points, polygons and
 * lists of polygons through it. Translate, Scale and Rotate each fill in a fresh identity and hand
 * it to Multiply, the one place where the matrix changes after construction. The Transform
 * overloads for containers end in the one for a single point and keep the order and number of
 * points.
 */
#include "affine_transformation.h"

#include <cmath>
#include <numbers>

namespace quiltmark {

namespace {

void SetIdentity(TAffineTransformation::TMatrix& M) {
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J)
      M[I][J] = I == J ? 1.0f : 0.0f;
}

// Cosine and sine of Alpha degrees in single precision. Whole quarter turns give exact
// 0 and +-1: the computed values are off by up to 1e-7, enough to move a pixel
// edge that lies exactly on a half pixel off its exact coverage.
void CosSin(float Alpha, float& C, float& S) {
  const float Turns = Alpha / 90.0f;
  // The bound keeps the conversion to int in range; larger, infinite and NaN angles take the
  // computed path.
  if (Turns == std::floor(Turns) && std::fabs(Turns) < 1e6f) {
    static constexpr float Cos[4] = {1, 0, -1, 0};
    static constexpr float Sin[4] = {0, 1, 0, -1};
    // The remainder of a negative number is negative or 0 in C++, so 4 is added: -90 degrees gives
    // -1, then quarter 3, cosine 0 and sine -1.
    const int Quarter = ((int(Turns) % 4) + 4) % 4;
    C = Cos[Quarter];
    S = Sin[Quarter];
    return;
  }
  const float R = Alpha * std::numbers::pi_v<float> / 180.0f;
  C = std::cos(R);
  S = std::sin(R);
}

}  // namespace

TAffineTransformation::TAffineTransformation() { SetIdentity(FMatrix); }

void TAffineTransformation::Multiply(const TMatrix& Op) {
  // Each element needs a whole row of the old matrix, so the product is finished before FMatrix is
  // overwritten; Op may thus be FMatrix itself.
  TMatrix Product;
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J)
      Product[I][J] =
          FMatrix[I][0] * Op[0][J] + FMatrix[I][1] * Op[1][J] + FMatrix[I][2] * Op[2][J];
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 3; ++J)
      FMatrix[I][J] = Product[I][J];
}

void TAffineTransformation::Translate(float Dx, float Dy) {
  TMatrix Op;
  SetIdentity(Op);
  Op[2][0] = Dx;
  Op[2][1] = Dy;
  Multiply(Op);
}

// Earlier translations are scaled too: Translate(10, 0) then Scale(2) takes (1, 0) to (22, 0), the
// reverse order to (12, 0).
void TAffineTransformation::Scale(float Factor) {
  TMatrix Op;
  SetIdentity(Op);
  Op[0][0] = Factor;
  Op[1][1] = Factor;
  Multiply(Op);
}

void TAffineTransformation::Rotate(float Alpha) {
  float C, S;
  CosSin(Alpha, C, S);
  TMatrix Op;
  SetIdentity(Op);
  Op[0][0] = C;
  Op[1][0] = S;
  Op[0][1] = -S;
  Op[1][1] = C;
  Multiply(Op);
}

// The third column is not read and nothing is divided by it, so a matrix given to Multiply should
// keep it at 0, 0, 1, as the other operations do.
TFloatPoint TAffineTransformation::Transform(TFloatPoint P) const {
  const TMatrix& M = FMatrix;
  return {P.X * M[0][0] + P.Y * M[1][0] + M[2][0], P.X * M[0][1] + P.Y * M[1][1] + M[2][1]};
}

TArrayOfFloatPoint TAffineTransformation::Transform(const TArrayOfFloatPoint& Polygon) const {
  TArrayOfFloatPoint Result;
  Result.reserve(Polygon.size());
  for (const TFloatPoint& P : Polygon)
    Result.push_back(Transform(P));
  return Result;
}

TArrayOfArrayOfFloatPoint TAffineTransformation::Transform(
    const TArrayOfArrayOfFloatPoint& Polygons) const {
  TArrayOfArrayOfFloatPoint Result;
  Result.reserve(Polygons.size());
  for (const TArrayOfFloatPoint& Polygon : Polygons)
    Result.push_back(Transform(Polygon));
  return Result;
}

}  // namespace quiltmark
