// Anti-aliased even-odd fill with exact area coverage, one row at a time in two phases.
//
// Invariant: once all edges of closed outlines are added to a row's cells, the running
// sum of the cells at a pixel is the pixel's signed coverage, the integral of the
// winding number over its square.
//
// Phase 1, accumulate: each edge adds the piece of it that lies within the row. A piece
// inside cell k, of signed height h and mean x m, gives cell k the part of h that lies
// right of it within the cell, h * (k + 1 - m), and cell k + 1 the rest, h * (m - k); a
// wider piece does so cell by cell. An edge going down the screen counts positive. Each
// part is rounded to fixed point on its own (coverage.h), so the sums are integers and
// the order in which they are added does not matter.
// Phase 2, resolve: a running sum along the row, each pixel's sum folded even-odd,
// stepped through the gamma table and blended; every cell is set back to 0.
//
// Clipping needs no geometry: cells left of the raster add into its first cell, which
// is where their area enters the running sum anyway, and cells right of it are never
// resolved. Rows outside the raster are never asked for. The edges, and which of them
// reach a row, come from fill_edges.h.
//
// Speed devices, each in a file of its own and measured by Render/<side>: phase 2 visits
// only the cells that phase 1 touched (touched_ranges.h), a vertical edge works out its
// sums once (vertical_edge.h), a picture copies the rows a fill paints as the row above
// (steady_rows.h), pixels on the background take their colour from a table
// (blend_table.h), and long stretches are written with wide stores (pixel_loops.h).
#include "scanline_fill.h"

#include <algorithm>
#include <cassert>

#include "pixel_loops.h"

namespace quiltmark {

void TScanlineFill::Reset(int RasterWidth, int RasterHeight,
                          std::span<const TArrayOfFloatPoint> Polygons, TColor32 Color,
                          const TBlendTable& Table) {
  assert(Table.Color == Color);
  FScale = AlphaComponent(Color) * 257u;
  FTable = &Table;
  FEdges.Reset(RasterWidth, RasterHeight, Polygons);
  FLeft = FEdges.Left(), FRight = FEdges.Right();
  FLeftX = FLeft, FRightX = FRight;
}

void TScanlineFill::PaintRow(int Y, TColor32* Line, TRowCells& Cells) {
  assert(Y >= Top() && Y < Bottom());
  TTouchedRanges Touched(Cells.FTouched.data());
  Accumulate(Y, Cells.FCells.data(), Touched);
  Resolve(Line + FLeft, Cells.FCells.data(), Touched);
}

// Phase 1 for row Y: each active edge adds the piece of it that lies within the row.
[[gnu::always_inline]] inline void TScanlineFill::Accumulate(int Y, TFixedCoverage* Cells,
                                                             TTouchedRanges& Touched) {
  const double Top = Y, Bottom = Y + 1.0;
  for (const TFillEdge& E : FEdges.Active(Y)) {
    if (E.Y0 <= Top && E.Y1 > Bottom) {  // through the whole row
      if (E.Vertical.AddTo(Cells, Touched))
        continue;
      AddPiece(E.X0 + (Top - E.Y0) * E.DxDy, E.X0 + (Bottom - E.Y0) * E.DxDy, E.Direction,
               E.FixedDirection, Cells, Touched);
      continue;
    }
    // An end of the edge lies in the row: it gives its own x exactly.
    const double Ya = std::max(E.Y0, Top), Yb = std::min(E.Y1, Bottom);
    const double Xa = Ya == E.Y0 ? E.X0 : E.X0 + (Ya - E.Y0) * E.DxDy;
    const double Xb = Yb == E.Y1 ? E.X1 : E.X0 + (Yb - E.Y0) * E.DxDy;
    const double H = (Yb - Ya) * E.Direction;
    AddPiece(Xa, Xb, H, FixedCoverage(H), Cells, Touched);
  }
}

// Adds a piece of edge that runs within the row from x = Xa to x = Xb, with signed
// height H (FixedH in fixed point), to the cells it crosses (slot s is column Left + s).
[[gnu::always_inline]] inline void TScanlineFill::AddPiece(double Xa, double Xb, double H,
                                                           TFixedCoverage FixedH,
                                                           TFixedCoverage* Cells,
                                                           TTouchedRanges& Touched) const {
  const double L = std::min(Xa, Xb), R = std::max(Xa, Xb);
  if (L >= FLeftX && R < FRightX) {
    // Both ends lie in the row, so they are at least 0 and int() is floor().
    const int K = int(L);
    const std::uint64_t S = std::uint64_t(K - FLeft);
    if (R <= K + 1) {  // within one cell: steep and vertical edges, the common case
      const TFixedCoverage RightOfEdge = RightOfPiece(H, K + 1, L, R);
      Cells[S] += RightOfEdge;
      Cells[S + 1] += FixedH - RightOfEdge;
      Touched.Add(TTouchedRanges::Range(S, S + 1));
      return;
    }
    if (R <= K + 2) {
      // Across two cells (diagonals), a short way round AddWidePiece: the parts left and
      // right of x = K + 1, each split at its own mean x.
      const double Middle = K + 1;
      const double LeftPart = H * (Middle - L) / (R - L);
      const TFixedCoverage First = FixedCoverage(LeftPart * (Middle - L) / 2);
      const TFixedCoverage Last = FixedCoverage((H - LeftPart) * (R - Middle) / 2);
      Cells[S] += First;
      Cells[S + 1] += FixedH - First - Last;
      Cells[S + 2] += Last;
      Touched.Add(TTouchedRanges::Range(S, S + 2));
      return;
    }
  } else if (L >= FRightX) {
    return;  // right of the row: it never reaches a pixel that is resolved
  } else if (R <= FLeftX) {
    // Left of the row: all of it enters the running sum in the first pixel at once. The
    // height is AddWidePiece's own, H / (R - L) * (R - L), which may differ from H in its
    // last bit; a vertical piece has no width to divide by.
    Cells[0] += R == L ? FixedH : FixedCoverage(H / (R - L) * (R - L));
    Touched.Add(TTouchedRanges::Range(0, 1));
    return;
  }
  // Across several cells, or across a side of the row. Every cell left of the row shares
  // slot 0 and every cell right of it the last slot; clamped, x is at least 0, so int()
  // is floor().
  const auto Slot = [&](double X) { return std::uint64_t(std::clamp(X, FLeftX, FRightX)) - FLeft; };
  Touched.Add(TTouchedRanges::Range(Slot(L), std::min<std::uint64_t>(Slot(R) + 1, FRight - FLeft)));
  AddWidePiece(L, R, H, Cells);
}

// A piece that crosses several cells, or a side of the row. Precondition: L < R.
void TScanlineFill::AddWidePiece(double L, double R, double H, TFixedCoverage* Cells) const {
  assert(L < R);
  // Whatever lies left of the row enters the running sum in its first pixel at once.
  const double HeightPerX = H / (R - L);
  double X = L;
  if (X < FLeftX) {
    X = std::min(R, FLeftX);
    Cells[0] += FixedCoverage(HeightPerX * (X - L));
  }
  // Cell by cell up to R or the row's end: the part of H over each cell, split at the
  // mean x of the part. Clamped, X is at least 0, so int() is floor().
  for (int S = int(std::clamp(X, FLeftX, FRightX)) - FLeft; X < R && S < FRight - FLeft; ++S) {
    const double K = FLeft + S;
    const double Next = std::min(R, K + 1);
    const double Part = HeightPerX * (Next - X);
    const TFixedCoverage RightOfPart = RightOfPiece(Part, K + 1, X, Next);
    Cells[S] += RightOfPart;
    Cells[S + 1] += FixedCoverage(Part) - RightOfPart;
    X = Next;
  }
}

// Phase 2. Pixels[s] is the pixel of slot s. Only the touched cells change the running
// sum; from the last cell of a touched range on, the sum stays the same up to the next
// one, so those pixels are one span.
[[gnu::always_inline]] inline void TScanlineFill::Resolve(TColor32* Pixels, TFixedCoverage* Cells,
                                                          TTouchedRanges& Touched) const {
  TFixedCoverage Sum = 0;
  int Pending = 0;  // pixels from Pending up to the next touched cell have coverage Sum
  Touched.Walk([&](int First, int Last) {
    PaintSpan(Pixels, Pending, First, Sum);
    for (int S = First; S < Last; ++S) {
      Sum += Cells[S];
      Cells[S] = 0;
      Pixels[S] = FTable->Blend(StepOf(Sum), Pixels[S], FGamma);
    }
    Sum += Cells[Last];
    Cells[Last] = 0;
    Pending = Last;
  });
  PaintSpan(Pixels, Pending, FRight - FLeft, Sum);
}

// Pixels First .. Last - 1 share one coverage.
inline void TScanlineFill::PaintSpan(TColor32* Pixels, int First, int Last,
                                     TFixedCoverage Coverage) const {
  if (First >= Last || Coverage == 0)  // nothing covered: the common case
    return;
  const std::uint32_t Step = StepOf(Coverage);
  if (Step == 255)  // an opaque colour at full coverage replaces what lies under it
    FillPixels(Pixels + First, Last - First, FTable->Colors[255]);
  else if (FGamma[Step] != 0)  // else too little to show
    for (int S = First; S < Last; ++S)
      Pixels[S] = FTable->Blend(Step, Pixels[S], FGamma);
}

}  // namespace quiltmark
