// Anti-aliased even-odd fill with exact area coverage, one row at a time in two phases.
//
// Phase 1, accumulate: each edge adds its signed area to the cells of the row that it
// crosses. A piece of edge inside cell k, of signed height h and mean x m, gives cell k
// the part of h that lies right of it within the cell, h * (k + 1 - m), and cell k + 1
// the rest, h * (m - k). An edge going down the screen counts positive. Each part is
// rounded to fixed point on its own (coverage.h), so the sums are integers and the order
// in which they are added does not matter.
// Phase 2, resolve: a running sum along the row.
//
// Invariant: once all edges of closed outlines are added, the running sum at a pixel
// is the pixel's signed coverage, the integral of the winding number over its square.
//
// The running sum only changes at cells that an edge touched, so the resolve computes
// those one by one, blending each pixel as it goes, and takes the stretches between them
// as spans of one alpha.
//
// Clipping needs no geometry: cells left of the raster add into its first cell, which
// is where their area enters the running sum anyway, and cells right of it are never
// resolved. Rows outside the raster are never asked for.
#include "scanline_fill.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>

#include "blend.h"
#include "pixel_loops.h"

namespace quiltmark {

namespace {

// floor(V) and ceil(V) held to Low .. High. Precondition: V is not a NaN, Low <= High.
int FloorWithin(double V, int Low, int High) {
  if (!(V > Low))
    return Low;
  if (V >= High)
    return High;
  const int I = int(V);  // rounds towards 0
  return I - (V < I);
}

int CeilWithin(double V, int Low, int High) {
  if (V <= Low)
    return Low;
  if (!(V < High))
    return High;
  const int I = int(V);
  return I + (V > I);
}

}  // namespace

void TRowCells::Prepare(int RasterWidth, std::size_t Edges) {
  if (FCells.size() < std::size_t(RasterWidth) + 1)
    FCells.assign(std::size_t(RasterWidth) + 1, 0);
  if (FTouched.size() < Edges)
    FTouched.resize(Edges);
}

void TScanlineFill::Reset(int RasterWidth, int RasterHeight,
                          std::span<const TArrayOfFloatPoint> Polygons, TColor32 Color,
                          const TBlendTable& Table) {
  assert(Table.Color == Color);
  FScale = AlphaComponent(Color) * 257u;
  FTable = &Table;
  FTop = FBottom = FLeft = FRight = 0;
  FEdges.clear();
  FActive.clear();
  FNextEdge = 0;
  FSteadyFirst = 0, FSteadyLast = -1;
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
      TEdge E = A.Y < B.Y ? TEdge{A.X, A.Y, B.X,           B.Y, 0, 1,     FixedCoverage(1), 0, 0,
                                  0,   0,   TEdge::Sloped, 0,   0, {0, 0}}
                          : TEdge{B.X, B.Y, A.X,           A.Y, 0, -1,    FixedCoverage(-1), 0, 0,
                                  0,   0,   TEdge::Sloped, 0,   0, {0, 0}};
      E.DxDy = (E.X1 - E.X0) / (E.Y1 - E.Y0);
      E.FirstRow = FloorWithin(E.Y0, 0, RasterHeight);
      E.EndRow = CeilWithin(E.Y1, 0, RasterHeight);
      E.WholeFirst = CeilWithin(E.Y0, 0, RasterHeight);
      E.WholeLast = CeilWithin(E.Y1, 1, RasterHeight + 2) - 2;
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
  FLeftX = FLeft, FRightX = FRight;
  FTop = FloorWithin(MinY, 0, RasterHeight);
  FBottom = CeilWithin(MaxY, 0, RasterHeight);
  if (FLeft >= FRight) {
    FEdges.clear();
    FTop = FBottom = 0;
  }
  FNextChange = FTop;
}

void TScanlineFill::PaintRow(int Y, TColor32* Line, TRowCells& Cells) {
  assert(Y >= FTop && Y < FBottom);
  if (Y >= FNextChange)
    UpdateActiveEdges(Y);
  std::uint64_t* TouchedEnd = Cells.FTouched.data();
  Accumulate(Y, Cells.FCells.data(), TouchedEnd);
  Resolve(Line + FLeft, Cells.FCells.data(), Cells.FTouched.data(), TouchedEnd);
}

// Brings the active edges up to row Y: only needed at rows where an edge starts or ends.
void TScanlineFill::UpdateActiveEdges(int Y) {
  std::erase_if(FActive, [Y](const TEdge& E) { return E.EndRow <= Y; });
  for (; FNextEdge < FEdges.size() && FEdges[FNextEdge].FirstRow <= Y; ++FNextEdge)
    if (FEdges[FNextEdge].EndRow > Y)
      Activate(FActive.emplace_back(FEdges[FNextEdge]));
  FNextChange = FNextEdge < FEdges.size() ? FEdges[FNextEdge].FirstRow : INT_MAX;
  bool AllVertical = true;
  int First = 0, Last = FBottom;
  for (const TEdge& E : FActive) {
    FNextChange = std::min(FNextChange, E.EndRow);
    AllVertical = AllVertical && E.DxDy == 0;
    First = std::max(First, E.WholeFirst);
    Last = std::min(Last, E.WholeLast);
  }
  FSteadyFirst = AllVertical ? First : INT_MAX;
  FSteadyLast = AllVertical ? Last : -1;
}

// Works out what a vertical edge adds to each row it runs through whole, as AddPiece
// would add it, with the piece's ends both at X0 + 0 (the sum that AddPiece is given).
// Most patches have vertical sides; measured with callgrind on the five values of
// scripts/bench.sh, this saves 3.4% of a picture's instructions at 64 pixels and 4% at
// 256 and 1024.
void TScanlineFill::Activate(TEdge& E) const {
  E.Kind = TEdge::Sloped;
  if (E.DxDy != 0)
    return;
  const double X = E.X0 + 0.0;
  if (X >= FRightX) {
    E.Kind = TEdge::RightOfRow;
  } else if (X >= FLeftX) {
    const int K = int(X);
    E.Kind = TEdge::Vertical;
    E.Slot = K - FLeft;
    E.Parts[0] = FixedCoverage(E.Direction * (K + 1 - (X + X) / 2));
    E.Parts[1] = E.FixedDirection - E.Parts[0];
    E.Range = std::uint64_t(E.Slot) << 32 | std::uint64_t(E.Slot + 1);
  } else {
    E.Kind = TEdge::Vertical;
    E.Slot = 0;
    E.Parts[0] = E.FixedDirection;
    E.Parts[1] = 0;
    E.Range = 1;
  }
}

// Phase 1 for row Y: each active edge adds the piece of it that lies within the row.
[[gnu::always_inline]] inline void TScanlineFill::Accumulate(int Y, TFixedCoverage* Cells,
                                                             std::uint64_t*& Touched) const {
  const double Top = Y, Bottom = Y + 1.0;
  for (const TEdge& E : FActive) {
    if (E.Y0 <= Top && E.Y1 > Bottom) {  // through the whole row
      if (E.Kind == TEdge::Vertical) {
        Cells[E.Slot] += E.Parts[0];
        Cells[E.Slot + 1] += E.Parts[1];
        *Touched++ = E.Range;
        continue;
      }
      if (E.Kind == TEdge::RightOfRow)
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
// height H (FixedH in fixed point), to the cells it crosses (slot s is column Left + s),
// and records the slots it touched in *Touched++.
[[gnu::always_inline]] inline void TScanlineFill::AddPiece(double Xa, double Xb, double H,
                                                           TFixedCoverage FixedH,
                                                           TFixedCoverage* Cells,
                                                           std::uint64_t*& Touched) const {
  const double L = std::min(Xa, Xb), R = std::max(Xa, Xb);
  if (L >= FLeftX && R < FRightX) {
    // Both ends lie in the row, so they are at least 0 and int() is floor().
    const int K = int(L);
    const std::uint64_t S = std::uint64_t(K - FLeft);
    if (R <= K + 1) {
      // Within one cell (steep and vertical edges, the common case): split H at the
      // piece's mean x.
      const TFixedCoverage RightOfEdge = FixedCoverage(H * (K + 1 - (L + R) / 2));
      Cells[S] += RightOfEdge;
      Cells[S + 1] += FixedH - RightOfEdge;
      *Touched++ = S << 32 | (S + 1);
      return;
    }
    if (R <= K + 2) {
      // Across two cells (diagonals): the parts left and right of x = K + 1, each split
      // at its own mean x.
      const double Middle = K + 1;
      const double LeftPart = H * (Middle - L) / (R - L);
      const TFixedCoverage First = FixedCoverage(LeftPart * (Middle - L) / 2);
      const TFixedCoverage Last = FixedCoverage((H - LeftPart) * (R - Middle) / 2);
      Cells[S] += First;
      Cells[S + 1] += FixedH - First - Last;
      Cells[S + 2] += Last;
      *Touched++ = S << 32 | (S + 2);
      return;
    }
  } else if (L >= FRightX) {
    return;  // right of the row: it never reaches a pixel that is resolved
  } else if (R <= FLeftX) {
    // Left of the row: all of it enters the running sum in the first pixel at once.
    Cells[0] += R == L ? FixedH : FixedCoverage(H / (R - L) * (R - L));
    *Touched++ = 1;  // slots 0 .. 1
    return;
  }
  // Across several cells, or across a side of the row. Every cell left of the row shares
  // slot 0 and every cell right of it the last slot; clamped, x is at least 0, so int()
  // is floor().
  const auto Slot = [&](double X) { return std::uint64_t(std::clamp(X, FLeftX, FRightX)) - FLeft; };
  *Touched++ = Slot(L) << 32 | std::min<std::uint64_t>(Slot(R) + 1, FRight - FLeft);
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
    const TFixedCoverage RightOfPart = FixedCoverage(Part * (K + 1 - (X + Next) / 2));
    Cells[S] += RightOfPart;
    Cells[S + 1] += FixedCoverage(Part) - RightOfPart;
    X = Next;
  }
}

// Phase 2. A touched range [First, Last] holds the cells that pieces of edges crossed,
// and in Last the rest of their height, which only carries into the pixels to the right.
// So pixels First .. Last - 1 are resolved one by one, and from Last on the running sum
// stays the same up to the next range: that stretch is one span. Every cell read is set
// back to 0. Pixels[s] is the pixel of slot s.
[[gnu::always_inline]] inline void TScanlineFill::Resolve(TColor32* Pixels, TFixedCoverage* Cells,
                                                          std::uint64_t* Touched,
                                                          std::uint64_t* TouchedEnd) const {
  // Insertion sort: a row holds a handful of ranges, mostly in order already.
  for (std::uint64_t* I = Touched + 1; I < TouchedEnd; ++I) {
    const std::uint64_t Range = *I;
    std::uint64_t* J = I;
    for (; J > Touched && Range < J[-1]; --J)
      *J = J[-1];
    *J = Range;
  }
  const TBlendTable& Table = *FTable;
  TFixedCoverage Sum = 0;
  // Pixels Pending .. Next - 1 have coverage Sum; slots below Next are in it.
  int Pending = 0, Next = 0;
  for (const std::uint64_t* I = Touched; I < TouchedEnd; ++I) {
    const int First = int(*I >> 32), Last = int(std::uint32_t(*I));
    if (Last < Next)
      continue;
    // Slots from Next up to First are untouched: the pending pixels reach up to Start.
    const int Start = std::max(First, Next);
    PaintSpan(Pixels, Pending, Start, Sum);
    for (int S = Start; S < Last; ++S) {
      Sum += Cells[S];
      Cells[S] = 0;
      Pixels[S] = Table.Blend(StepOf(Sum), Pixels[S], FGamma);
    }
    Sum += Cells[Last];
    Cells[Last] = 0;
    Pending = Last;
    Next = Last + 1;
  }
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
