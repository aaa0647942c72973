/*
 * Checks TAffineTransformation by mapping points and comparing them with images worked out by
 * hand. Each test gathers its steps in one object and then has Transform apply them together to a
 * point or a set of polygons. Floats are compared exactly, except against the library's sine and
 * cosine, where a tolerance of 1e-5 applies.
 */
#include "affine_transformation.h"

#include <cmath>

#include <gtest/gtest.h>

namespace quiltmark {

namespace {

// The general product of row vector and matrix, written out on its own.
TFloatPoint Apply(const TAffineTransformation::TMatrix& M, TFloatPoint P) {
  return {P.X * M[0][0] + P.Y * M[1][0] + M[2][0], P.X * M[0][1] + P.Y * M[1][1] + M[2][1]};
}

TEST(AffineTransformation, QuarterTurnsAreExactAndClockwiseOnTheScreen) {
  struct Case {
    float Degrees;
    TFloatPoint Expected;  // image of (3, 1)
  };
  // With y downwards, -90 takes (x, y) to (-y, x), so (3, 1) becomes (-1, 3); 450 must equal 90.
  const Case Cases[] = {{0, {3, 1}},    {-90, {-1, 3}}, {-180, {-3, -1}}, {-270, {1, -3}},
                        {-360, {3, 1}}, {90, {1, -3}},  {450, {1, -3}}};
  for (const Case& C : Cases) {
    TAffineTransformation T;
    T.Rotate(C.Degrees);
    EXPECT_EQ(T.Transform(TFloatPoint{3, 1}), C.Expected) << C.Degrees;
  }
}

TEST(AffineTransformation, OperationsActInTheOrderTheyWereCalled) {
  TAffineTransformation T;
  T.Translate(-0.5f, -0.5f);
  T.Rotate(-90);
  T.Scale(11);
  T.Translate(15, 5);
  // (1, 0) -> (0.5, -0.5) -> (0.5, 0.5) -> (5.5, 5.5) -> (20.5, 10.5)
  EXPECT_EQ(T.Transform(TFloatPoint{1, 0}), (TFloatPoint{20.5f, 10.5f}));
  // The first step moves this point to the origin, which turning and scaling leave alone, so only
  // the last translation shows.
  EXPECT_EQ(T.Transform(TFloatPoint{0.5f, 0.5f}), (TFloatPoint{15, 5}));
}

TEST(AffineTransformation, AgreesWithTheGeneralProductForAnyAngle) {
  TAffineTransformation T;
  T.Translate(2, -3);
  T.Rotate(-37);
  T.Scale(1.5f);
  const TFloatPoint P{0.25f, 0.75f};
  const TFloatPoint Q = Apply(T.Matrix(), P);
  EXPECT_EQ(T.Transform(P), Q);

  // The same steps by hand: translate, rotate by the computed sine and cosine, scale.
  const double R = -37 * 3.14159265358979323846 / 180;
  // P after the translation: 0.25 + 2 and 0.75 - 3.
  const double X = 2.25, Y = -2.25;
  EXPECT_NEAR(Q.X, 1.5 * (std::cos(R) * X + std::sin(R) * Y), 1e-5);
  EXPECT_NEAR(Q.Y, 1.5 * (-std::sin(R) * X + std::cos(R) * Y), 1e-5);
}

TEST(AffineTransformation, PolygonsKeepTheirPointsInOrder) {
  TAffineTransformation T;
  T.Translate(1, 2);
  const TArrayOfArrayOfFloatPoint Set = {{{0, 0}, {1, 0}, {0, 1}}, {{5, 5}}};
  const TArrayOfArrayOfFloatPoint Moved = T.Transform(Set);
  const TArrayOfArrayOfFloatPoint Expected = {{{1, 2}, {2, 2}, {1, 3}}, {{6, 7}}};
  EXPECT_EQ(Moved, Expected);
}

}  // namespace

}  // namespace quiltmark
