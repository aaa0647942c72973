#include "polygon_difference.h"

#include <cmath>

#include <gtest/gtest.h>

namespace quiltmark {

namespace {

const TArrayOfFloatPoint Square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// Signed area with y down: positive for anticlockwise on the screen.
double ScreenArea(const TArrayOfFloatPoint& P) {
  double Sum = 0;
  for (std::size_t I = 0, J = P.size() - 1; I < P.size(); J = I++)
    Sum += double(P[I].X) * P[J].Y - double(P[J].X) * P[I].Y;
  return Sum / 2;
}

double TotalArea(const TArrayOfArrayOfFloatPoint& Set) {
  double Sum = 0;
  for (const TArrayOfFloatPoint& P : Set)
    Sum += ScreenArea(P);
  return Sum;
}

TEST(PolygonDifference, TheWholeCellTakenFromItselfLeavesNothing) {
  EXPECT_TRUE(PolygonDifference({Square, Square}, {}).empty());
}

TEST(PolygonDifference, CutsAFigureOutOfTheCell) {
  struct Case {
    const char* Name;
    TArrayOfFloatPoint Figure;
    double Area;  // of the figure, even-odd
    std::size_t Outlines;
  };
  const Case Cases[] = {
      {"centred square, a hole",
       {{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}},
       0.25,
       2},
      // The strip left of the crossing touches the rest only at the crossing point.
      {"hourglass", {{0, 0}, {0.5f, 0}, {0, 1}, {0.5f, 1}}, 0.25, 2},
      {"two triangles meeting at a point",
       {{1, 0}, {0, 1}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}},
       0.25,
       0},
      {"triangle with a hole",
       {{0.5f, 0}, {1, 1}, {0.5f, 1}, {0.75f, 0.5f}, {0.25f, 0.5f}, {0.5f, 1}, {0, 1}},
       0.375,
       0},
  };
  for (const Case& C : Cases) {
    const TArrayOfArrayOfFloatPoint Result = PolygonDifference({C.Figure, Square}, {});
    // Outer outlines anticlockwise and holes clockwise: the signed areas add up to
    // the region's area, so no two outlines cancel in a signed-area fill.
    EXPECT_DOUBLE_EQ(TotalArea(Result), 1 - C.Area) << C.Name;
    if (C.Outlines != 0) {
      EXPECT_EQ(Result.size(), C.Outlines) << C.Name;
    }
    for (const TArrayOfFloatPoint& P : Result)
      for (const TFloatPoint& Q : P) {
        EXPECT_EQ(Q.X * 4, std::round(Q.X * 4)) << C.Name;  // exact on the quarter grid
        EXPECT_EQ(Q.Y * 4, std::round(Q.Y * 4)) << C.Name;
      }
  }
}

TEST(PolygonDifference, ClipsAreTakenAwayAndShortPolygonsIgnored) {
  const TArrayOfFloatPoint Left = {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}};
  const TArrayOfArrayOfFloatPoint Result = PolygonDifference({Square, {{0, 0}, {1, 1}}}, {Left});
  EXPECT_DOUBLE_EQ(TotalArea(Result), 0.5);
  EXPECT_TRUE(PolygonDifference({{{0, 0}, {1, 1}}}, {}).empty());
  EXPECT_TRUE(PolygonDifference({}, {Square}).empty());
}

TEST(PolygonDifference, RefusesCoordinatesBeyondTheGrid) {
  const TArrayOfFloatPoint Huge = {{0, 0}, {1e30f, 0}, {0, 1}};
  const TArrayOfFloatPoint NotANumber = {{0, 0}, {NAN, 0}, {0, 1}};
  EXPECT_THROW(PolygonDifference({Huge}, {}), EPolygonRangeError);
  EXPECT_THROW(PolygonDifference({NotANumber}, {}), EPolygonRangeError);
}

}  // namespace

}  // namespace quiltmark
