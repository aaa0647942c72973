#include "fill_edges.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quiltmark {

void TFillEdges::Reset(int RasterWidth, int RasterHeight,
                       std::span<const TArrayOfFloatPoint> Polygons) {
  FTop = FBottom = FLeft = FRight = 0;
  FEdges.clear();
  FActive.clear();
  FNextEdge = 0;
  FNextChange = 0;
  FSteady = {};
  double MinX = INFINITY, MinY = INFINITY, MaxX = -INFINITY, MaxY = -INFINITY;
  for (const TArrayOfFloatPoint& P : Polygons)
    for (std::size_t I = 0, J = P.size() - 1; I < P.size(); J = I++) {
      const TFloatPoint A = P[J], B = P[I];
      if (!std::isfinite(B.X) || !std::isfinite(B.Y)) {
        FEdges.clear();
        return;  // draws nothing
      }
      MinX = std::min(MinX, double(B.X)), MaxX = std::max(MaxX, double(B.X));
      MinY = std::min(MinY, double(B.Y)), MaxY = std::max(MaxY, double(B.Y));
      if (A.Y == B.Y)
        continue;  // a horizontal edge adds no area
      const bool Down = A.Y < B.Y;
      TFillEdge E;
      E.X0 = Down ? A.X : B.X, E.Y0 = Down ? A.Y : B.Y;
      E.X1 = Down ? B.X : A.X, E.Y1 = Down ? B.Y : A.Y;
      E.DxDy = (E.X1 - E.X0) / (E.Y1 - E.Y0);
      E.Direction = Down ? 1 : -1;
      E.FixedDirection = FixedCoverage(E.Direction);
      E.FirstRow = FloorWithin(E.Y0, 0, RasterHeight);
      E.EndRow = CeilWithin(E.Y1, 0, RasterHeight);
      if (E.FirstRow >= E.EndRow)
        continue;
      // Insertion sort by first row: a fill has a handful of edges.
      FEdges.push_back(E);
      std::size_t K = FEdges.size() - 1;
      for (; K > 0 && FEdges[K - 1].FirstRow > E.FirstRow; --K)
        FEdges[K] = FEdges[K - 1];
      FEdges[K] = E;
    }
  if (MinX > MaxX)
    return;  // no points
  FLeft = FloorWithin(MinX, 0, RasterWidth);
  FRight = CeilWithin(MaxX, 0, RasterWidth);
  FTop = FloorWithin(MinY, 0, RasterHeight);
  FBottom = CeilWithin(MaxY, 0, RasterHeight);
  if (FLeft >= FRight) {
    FEdges.clear();
    FTop = FBottom = FLeft = FRight = 0;
  }
  FNextChange = FTop;
}

// Only needed at rows where an edge starts or ends.
void TFillEdges::Update(int Y) {
  std::erase_if(FActive, [Y](const TFillEdge& E) { return E.EndRow <= Y; });
  for (; FNextEdge < FEdges.size() && FEdges[FNextEdge].FirstRow <= Y; ++FNextEdge) {
    if (FEdges[FNextEdge].EndRow <= Y)
      continue;
    TFillEdge& E = FActive.emplace_back(FEdges[FNextEdge]);
    // E.X0 + 0.0 is the x that the fill gives a piece of a vertical edge, E.X0 + (Top -
    // E.Y0) * 0: it differs from E.X0 only for -0, and the sums stay the fill's own to
    // the bit.
    if (E.DxDy == 0)
      E.Vertical =
          TVerticalEdge::At(E.X0 + 0.0, E.Direction, E.FixedDirection, FLeft, FLeft, FRight);
  }
  FNextChange = FNextEdge < FEdges.size() ? FEdges[FNextEdge].FirstRow : INT_MAX;
  FSteady.Restart(FBottom);
  for (const TFillEdge& E : FActive) {
    FNextChange = std::min(FNextChange, E.EndRow);
    FSteady.Add(E.DxDy == 0, E.Y0, E.Y1);
  }
}

}  // namespace quiltmark
