#include <gtest/gtest.h>

#include "figures.h"
#include "polygon_difference.h"

namespace quiltmark {
namespace {

// The table the build wrote must be the difference itself, point for point, so that the
// pictures are those the difference gives.
TEST(InvertedFigures, AreTheCellLessEachFigureAsTheDifferenceGivesIt) {
  const TArrayOfFloatPoint UnitSquare = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (std::size_t I = 0; I < Figures.size(); ++I)
    EXPECT_EQ(InvertedFigures[I], PolygonDifference({Figures[I], UnitSquare}, {}))
        << "figure " << I;
}

}  // namespace
}  // namespace quiltmark
