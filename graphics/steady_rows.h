// TSteadyRows: the rows that a fill paints exactly as the row above, so that a picture
// can copy the row above instead of drawing it again (TLayeredFill does).
//
// Where every edge that reaches rows Y - 1 and Y is vertical and runs through both
// whole, each edge adds the same to both rows, so both get the same pixels. Straight
// sides are common in the patches, so many rows are copies; the larger the picture, the
// more rows each copy spares (Render/<side> measures it).
#pragma once

#include <algorithm>
#include <climits>

#include "geometry.h"

namespace quiltmark {

class TSteadyRows {
public:
  // Starts over for the edges that are active from some row on, in a fill whose rows end
  // at Bottom.
  void Restart(int Bottom) { FFirst = 0, FLast = FBottom = Bottom; }

  // Narrows the steady rows to those that an active edge from y = Y0 to Y1 runs through
  // whole, ceil(Y0) .. ceil(Y1) - 2; to none when the edge is not vertical.
  void Add(bool Vertical, double Y0, double Y1) {
    FFirst = Vertical ? std::max(FFirst, CeilWithin(Y0, 0, FBottom)) : INT_MAX;
    FLast = Vertical ? std::min(FLast, CeilWithin(Y1, 1, FBottom + 2) - 2) : -1;
  }

  // Whether row Y paints as row Y - 1, as long as no edge has started or ended since.
  bool Holds(int Y) const { return FFirst <= Y - 1 && Y <= FLast; }

private:
  int FFirst = INT_MAX, FLast = -1, FBottom = 0;
};

}  // namespace quiltmark
