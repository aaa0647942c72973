// Anti-aliased even-odd fill with exact area coverage, one row at a time in two phases.
//
// Phase 1, accumulate: each edge adds its signed area to the cells of the row that it
// crosses. A piece of edge inside cell k, of signed height h and mean x m, gives cell k
// the part of h that lies right of it within the cell, h * (k + 1 - m), and cell k + 1
// the rest, h * (m - k). An edge going down the screen counts positive.
// Phase 2, resolve: a running sum along the row.
//
// Invariant: once all edges of closed outlines are added, the running sum at a pixel
// is the pixel's signed coverage, the integral of the winding number over its square.
//
// The running sum only changes at cells that an edge touched, so the resolve computes
// those one by one and takes the stretches between them as runs of one alpha.
//
// Clipping needs no geometry: cells left of the raster add into its first cell, which
// is where their area enters the running sum anyway, and cells right of it are never
// resolved. Rows outside the raster are never asked for.
#include "scanline_fill.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>

#include "blend.h"
#include "coverage.h"

namespace quiltmark {

namespace {

int ClampTo(double V, int Limit) { return int(std::clamp(V, 0.0, double(Limit))); }

}  // namespace

TScanlineFill::TScanlineFill(int RasterWidth, int RasterHeight,
                             std::span<const TArrayOfFloatPoint> Polygons, TColor32 Color)
    : FColor(Color), FGamma(&CoverageGamma()) {
  double MinX = INFINITY, MinY = INFINITY, MaxX = -INFINITY, MaxY = -INFINITY;
  for (const TArrayOfFloatPoint& P : Polygons)
    for (const TFloatPoint& Q : P) {
      if (!std::isfinite(Q.X) || !std::isfinite(Q.Y))
        return;  // draws nothing
      MinX = std::min(MinX, double(Q.X)), MaxX = std::max(MaxX, double(Q.X));
      MinY = std::min(MinY, double(Q.Y)), MaxY = std::max(MaxY, double(Q.Y));
    }
  if (MinX > MaxX)
    return;  // no points
  FLeft = ClampTo(std::floor(MinX), RasterWidth);
  FRight = ClampTo(std::ceil(MaxX), RasterWidth);
  if (FLeft >= FRight)
    return;
  FTop = ClampTo(std::floor(MinY), RasterHeight);
  FBottom = ClampTo(std::ceil(MaxY), RasterHeight);
  FNextChange = FTop;
  FCells.assign(std::size_t(FRight - FLeft) + 1, 0);
  FAlphas.assign(std::size_t(FRight - FLeft), 0);

  for (const TArrayOfFloatPoint& P : Polygons)
    for (std::size_t I = 0, J = P.size() - 1; I < P.size(); J = I++) {
      const TFloatPoint A = P[J], B = P[I];
      if (A.Y == B.Y)
        continue;  // a horizontal edge adds no area
      TEdge E = A.Y < B.Y ? TEdge{A.X, A.Y, B.X, B.Y, 0, 1, 0, 0}
                            : TEdge{B.X, B.Y, A.X, A.Y, 0, -1, 0, 0};
      E.DxDy = (E.X1 - E.X0) / (E.Y1 - E.Y0);
      E.FirstRow = ClampTo(std::floor(E.Y0), RasterHeight);
      E.EndRow = ClampTo(std::ceil(E.Y1), RasterHeight);
      if (E.FirstRow < E.EndRow)
        FEdges.push_back(E);
    }
  std::sort(FEdges.begin(), FEdges.end(),
            [](const TEdge& A, const TEdge& B) { return A.FirstRow < B.FirstRow; });
  FTouched.resize(FEdges.size());
  FRuns.resize(2 * FEdges.size() + 1);
}

bool TScanlineFill::ScanRow(int Y) {
  assert(Y >= FTop && Y < FBottom && Y > FLastRow);
  const bool Repeats =
      FLastRow == Y - 1 && Y < FNextChange && FSteadyFirst <= Y - 1 && Y <= FSteadyLast;
  FLastRow = Y;
  if (Repeats)
    return false;
  Accumulate(Y);
  Resolve();
  return true;
}

// The slot of the cell that holds X; every cell left of the row shares slot 0 and every
// cell right of it the last slot. Clamped, X is at least 0, so int() is floor().
int TScanlineFill::Slot(double X) const {
  return int(std::clamp(X, double(FLeft), double(FRight))) - FLeft;
}

// Records that a piece added to slots First .. Last. Precondition: 0 <= First <= Last,
// and no more pieces in the row than edges.
inline void TScanlineFill::Touch(int First, int Last) {
  assert(0 <= First && First <= Last && Last <= FRight - FLeft);
  assert(FTouchedCount < FTouched.size());
  FTouched[FTouchedCount++] = std::uint64_t(First) << 32 | std::uint32_t(Last);
}

// Adds a piece of edge that runs within the row from x = Xa to x = Xb, with signed
// height H, to the cells it crosses.
[[gnu::always_inline]] inline void TScanlineFill::AddPiece(double Xa, double Xb, double H) {
  const double L = std::min(Xa, Xb), R = std::max(Xa, Xb);
  if (L >= FLeft && R < FRight) {
    // Both ends lie in the row, so they are at least 0 and int() is floor().
    const int K = int(L);
    const int S = K - FLeft;
    if (R <= K + 1) {
      // Within one cell (steep and vertical edges, the common case): split H at the
      // piece's mean x.
      const TFixedCoverage RightOfEdge = FixedCoverage(H * (K + 1 - (L + R) / 2));
      FCells[S] += RightOfEdge;
      FCells[S + 1] += FixedCoverage(H) - RightOfEdge;
      Touch(S, S + 1);
      return;
    }
    if (R <= K + 2) {
      // Across two cells (diagonals): the parts left and right of x = K + 1, each split
      // at its own mean x.
      const double Middle = K + 1;
      const double LeftPart = H * (Middle - L) / (R - L);
      const TFixedCoverage First = FixedCoverage(LeftPart * (Middle - L) / 2);
      const TFixedCoverage Last = FixedCoverage((H - LeftPart) * (R - Middle) / 2);
      FCells[S] += First;
      FCells[S + 1] += FixedCoverage(H) - First - Last;
      FCells[S + 2] += Last;
      Touch(S, S + 2);
      return;
    }
  }
  AddWidePiece(L, R, H);
}

// A piece that crosses several cells, or reaches outside the row. Precondition: L <= R.
void TScanlineFill::AddWidePiece(double L, double R, double H) {
  assert(L <= R);
  const int First = Slot(L), Last = Slot(R);
  Touch(First, std::min(Last + 1, FRight - FLeft));
  if (R == L) {  // vertical, outside the row: all of H on the side it lies
    FCells[First] += FixedCoverage(H);
    return;
  }
  // Whatever lies left of the row enters the running sum in its first pixel at once.
  const double HeightPerX = H / (R - L);
  double X = L;
  if (X < FLeft) {
    X = std::min(R, double(FLeft));
    FCells[0] += FixedCoverage(HeightPerX * (X - L));
  }
  // Cell by cell up to R or the row's end: the part of H over each cell, split at the
  // mean x of the part. X is below FLeft only when all of the piece is, and then the
  // loop does not run; clamped, X is at least 0, so int() is floor().
  for (int S = int(std::clamp(X, double(FLeft), double(FRight))) - FLeft;
       X < R && S < FRight - FLeft; ++S) {
    const double K = FLeft + S;
    const double Next = std::min(R, K + 1);
    const double Part = HeightPerX * (Next - X);
    const TFixedCoverage RightOfPart = FixedCoverage(Part * (K + 1 - (X + Next) / 2));
    FCells[S] += RightOfPart;
    FCells[S + 1] += FixedCoverage(Part) - RightOfPart;
    X = Next;
  }
}

// Brings the active edges up to row Y: only needed at rows where an edge starts or ends.
void TScanlineFill::UpdateActiveEdges(int Y) {
  std::erase_if(FActive, [Y](const TEdge* E) { return E->EndRow <= Y; });
  for (; FNextEdge < FEdges.size() && FEdges[FNextEdge].FirstRow <= Y; ++FNextEdge)
    if (FEdges[FNextEdge].EndRow > Y)
      FActive.push_back(&FEdges[FNextEdge]);
  FNextChange = FNextEdge < FEdges.size() ? FEdges[FNextEdge].FirstRow : INT_MAX;
  // An edge runs through rows ceil(Y0) .. ceil(Y1) - 2 whole; only those in the raster
  // matter.
  bool AllVertical = true;
  double First = 0, Last = FBottom;
  for (const TEdge* E : FActive) {
    FNextChange = std::min(FNextChange, E->EndRow);
    AllVertical = AllVertical && E->DxDy == 0;
    First = std::max(First, std::ceil(E->Y0));
    Last = std::min(Last, std::ceil(E->Y1) - 2);
  }
  FSteadyFirst = AllVertical ? int(std::min(First, double(FBottom))) : INT_MAX;
  FSteadyLast = AllVertical ? int(std::max(Last, -1.0)) : -1;
}

void TScanlineFill::Accumulate(int Y) {
  if (Y >= FNextChange)
    UpdateActiveEdges(Y);
  const double Top = Y, Bottom = Y + 1.0;
  for (const TEdge* Active : FActive) {
    const TEdge& E = *Active;
    if (E.Y0 <= Top && E.Y1 > Bottom) {  // through the whole row
      AddPiece(E.X0 + (Top - E.Y0) * E.DxDy, E.X0 + (Bottom - E.Y0) * E.DxDy, E.Direction);
      continue;
    }
    // An end of the edge lies in the row: it gives its own x exactly.
    const double Ya = std::max(E.Y0, Top), Yb = std::min(E.Y1, Bottom);
    const double Xa = Ya == E.Y0 ? E.X0 : E.X0 + (Ya - E.Y0) * E.DxDy;
    const double Xb = Yb == E.Y1 ? E.X1 : E.X0 + (Yb - E.Y0) * E.DxDy;
    AddPiece(Xa, Xb, (Yb - Ya) * E.Direction);
  }
}

inline std::uint8_t TScanlineFill::Alpha(TFixedCoverage Coverage) const {
  return CoverageAlpha(EvenOddFold(Coverage), AlphaComponent(FColor), *FGamma);
}

// Slots First .. Last - 1 share one coverage: one run, unless nothing shows there.
inline void TScanlineFill::AddSpan(int First, int Last, TFixedCoverage Coverage) {
  if (First >= Last || Coverage == 0)  // nothing covered: the common case
    return;
  const std::uint8_t A = Alpha(Coverage);
  if (A != 0) {
    assert(FRunCount < FRuns.size());
    FRuns[FRunCount++] = {FLeft + First, FLeft + Last, A, nullptr};
  }
}

// A touched range [First, Last] holds the cells that pieces of edges crossed, and in Last
// the rest of their height, which only carries into the pixels to the right. So pixels
// First .. Last - 1 are resolved one by one, and from Last on the running sum stays the
// same up to the next range: that stretch is one run.
void TScanlineFill::Resolve() {
  // Insertion sort: a row holds a handful of ranges, mostly in order already.
  std::uint64_t* const Touched = FTouched.data();
  for (std::size_t I = 1; I < FTouchedCount; ++I) {
    const std::uint64_t Range = Touched[I];
    std::size_t J = I;
    for (; J > 0 && Range < Touched[J - 1]; --J)
      Touched[J] = Touched[J - 1];
    Touched[J] = Range;
  }
  FRunCount = 0;
  TFixedCoverage Sum = 0;
  // Pixels Pending .. Next - 1 have coverage Sum; slots below Next are in it.
  int Pending = 0, Next = 0;
  for (std::size_t I = 0; I < FTouchedCount; ++I) {
    const std::uint64_t Range = Touched[I];
    const int First = int(Range >> 32), Last = int(std::uint32_t(Range));
    if (Last < Next)
      continue;
    // Slots from Next up to First are untouched: the pending pixels reach up to Start.
    const int Start = std::max(First, Next);
    AddSpan(Pending, Start, Sum);
    if (Start < Last) {
      assert(FRunCount < FRuns.size());
      FRuns[FRunCount++] = {FLeft + Start, FLeft + Last, TRun::Varying, &FAlphas[Start]};
      for (int S = Start; S < Last; ++S) {
        Sum += FCells[S];
        FCells[S] = 0;
        FAlphas[S] = Alpha(Sum);
      }
    }
    Sum += FCells[Last];
    FCells[Last] = 0;
    Pending = Last;
    Next = Last + 1;
  }
  AddSpan(Pending, FRight - FLeft, Sum);
  FTouchedCount = 0;
}

void TScanlineFill::PaintRow(TColor32* Line) const {
  for (const TRun& Run : Runs()) {
    TColor32* const Pixels = Line + Run.First;
    const int Count = Run.Last - Run.First;
    if (Run.Alpha == TRun::Varying) {
      for (int I = 0; I < Count; ++I)
        Pixels[I] = BlendPixel(FColor, Run.Alphas[I], Pixels[I]);
    } else if (Run.Covers()) {
      std::fill_n(Pixels, Count, FColor | 0xFF000000u);
    } else {
      const std::uint8_t A = std::uint8_t(Run.Alpha);
      for (int I = 0; I < Count; ++I)
        Pixels[I] = BlendPixel(FColor, A, Pixels[I]);
    }
  }
}

}  // namespace quiltmark
