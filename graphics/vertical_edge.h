// TVerticalEdge: what a vertical edge adds to each row that it runs through whole,
// worked out once when it becomes active instead of again in every row: most patches
// have vertical sides (Render/<side> measures it).
#pragma once

#include <cstdint>

#include "coverage.h"
#include "touched_ranges.h"

namespace quiltmark {

struct TVerticalEdge {
  enum : std::uint8_t { Sloped, InRow, RightOfRow } Kind = Sloped;
  int Slot = 0;  // Parts go to cells Slot and Slot + 1
  std::uint64_t Range = 0;
  TFixedCoverage Parts[2] = {0, 0};

  // An edge at x = X with signed height H (FixedH in fixed point) in each row that it runs
  // through whole, in rows whose cell 0 is raster column Left, at x = LeftX, and which
  // end at x = RightX. Gives the sums that phase 1 (TScanlineFill::AddPiece) works out
  // for a piece from X to X, in the same arithmetic, so the pixels stay the same.
  static TVerticalEdge At(double X, double H, TFixedCoverage FixedH, int Left, double LeftX,
                          double RightX) {
    TVerticalEdge E;
    E.Kind = X >= RightX ? RightOfRow : InRow;
    if (X < LeftX) {  // all of it enters the running sum in the row's first pixel
      E.Parts[0] = FixedH;
      E.Range = TTouchedRanges::Range(0, 1);
    } else if (X < RightX) {
      const int K = int(X);  // X is at least LeftX >= 0, so int() is floor()
      E.Slot = K - Left;
      E.Parts[0] = RightOfPiece(H, K + 1, X, X);
      E.Parts[1] = FixedH - E.Parts[0];
      E.Range = TTouchedRanges::Range(E.Slot, E.Slot + 1);
    }
    return E;
  }

  // Adds to a row that the edge runs through whole; false for a sloped edge, which phase 1
  // adds itself.
  [[gnu::always_inline]] bool AddTo(TFixedCoverage* Cells, TTouchedRanges& Touched) const {
    if (Kind == Sloped)
      return false;
    if (Kind == InRow) {
      Cells[Slot] += Parts[0];
      Cells[Slot + 1] += Parts[1];
      Touched.Add(Range);
    }
    return true;
  }
};

}  // namespace quiltmark
