// TFillEdges: the edges of one polygon set as a fill walks them down the raster, row by
// row: built from the polygons with their bounding box, in the order of their first
// rows, and the ones that reach the current row kept at hand.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "coverage.h"
#include "geometry.h"
#include "steady_rows.h"
#include "vertical_edge.h"

namespace quiltmark {

struct TFillEdge {
  double X0, Y0, X1, Y1;  // Y0 < Y1
  double DxDy;
  double Direction;  // +1 where the outline runs down the screen, -1 where it runs up
  TFixedCoverage FixedDirection;
  int FirstRow, EndRow;  // the raster rows it crosses: FirstRow .. EndRow - 1
  TVerticalEdge Vertical;
};

class TFillEdges {
public:
  // Takes the edges of Polygons, on a raster of that size, keeping the memory of the last
  // ones. A point that is not a finite number leaves none.
  void Reset(int RasterWidth, int RasterHeight, std::span<const TArrayOfFloatPoint> Polygons);

  // Every edge lies within raster rows Top .. Bottom - 1 and columns Left .. Right - 1;
  // all are 0 when there is nothing to draw.
  int Top() const { return FTop; }
  int Bottom() const { return FBottom; }
  int Left() const { return FLeft; }
  int Right() const { return FRight; }
  std::size_t Count() const { return FEdges.size(); }

  // The edges that reach row Y. Precondition: Top <= Y < Bottom, Y at or below the row
  // asked for before.
  std::span<const TFillEdge> Active(int Y) {
    if (Y >= FNextChange)
      Update(Y);
    return FActive;
  }

  // Whether row Y gets exactly what row Y - 1 got (steady_rows.h). Precondition: row
  // Y - 1 was the last asked for, or would have been asked for as the row above.
  bool SameAsRowAbove(int Y) const { return Y < FNextChange && FSteady.Holds(Y); }

private:
  void Update(int Y);

  int FTop = 0, FBottom = 0, FLeft = 0, FRight = 0;
  std::vector<TFillEdge> FEdges;   // in the order of their first rows
  std::size_t FNextEdge = 0;       // the first edge not yet active
  int FNextChange = 0;             // the next row where an edge starts or ends
  std::vector<TFillEdge> FActive;  // copies of the edges that reach the current row
  TSteadyRows FSteady;
};

}  // namespace quiltmark
