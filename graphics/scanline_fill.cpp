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
// those one by one and paints the stretches between them as whole spans.
//
// Clipping needs no geometry: cells left of the raster add into its first cell, which
// is where their area enters the running sum anyway, and cells right of it are never
// resolved. Rows outside the raster are never asked for.
#include "scanline_fill.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "blend.h"
#include "coverage.h"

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
  FCells.assign(std::size_t(FRight - FLeft) + 1, 0.0);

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
}

void TScanlineFill::FillRow(TColor32* Line, int Y) {
  assert(Y >= FTop && Y < FBottom && Y > FLastRow);
  FLastRow = Y;
  Accumulate(Y);
  Resolve(Line + FLeft);
}

// The slot of the cell that holds X; every cell left of the row shares slot 0 and every
// cell right of it the last slot. Clamped, X is at least 0, so int() is floor().
int TScanlineFill::Slot(double X) const {
  return int(std::clamp(X, double(FLeft), double(FRight))) - FLeft;
}

// Adds a piece of edge that runs within the row from x = Xa to x = Xb, with signed
// height H, to the cells it crosses.
inline void TScanlineFill::AddPiece(double Xa, double Xb, double H) {
  const double L = std::min(Xa, Xb), R = std::max(Xa, Xb);
  // Within one cell of the row (steep and vertical edges, the common case): split H at
  // the piece's mean x. Both ends are at least 0 here, so int() is floor().
  if (L >= FLeft && R < FRight && (int(L) == int(R) || R == int(L) + 1)) {
    const int K = int(L);
    const int S = K - FLeft;
    const double RightOfEdge = H * (K + 1 - (L + R) / 2);
    FCells[S] += RightOfEdge;
    FCells[S + 1] += H - RightOfEdge;
    FTouched.emplace_back(S, S + 1);
    return;
  }
  AddWidePiece(L, R, H);
}

// A piece that crosses several cells, or reaches outside the row. Precondition: L <= R.
void TScanlineFill::AddWidePiece(double L, double R, double H) {
  assert(L <= R);
  const int First = Slot(L), Last = Slot(R);
  FTouched.emplace_back(First, std::min(Last + 1, FRight - FLeft));
  if (R == L) {  // vertical, outside the row: all of H on the side it lies
    FCells[First] += H;
    return;
  }
  // Whatever lies left of the row enters the running sum in its first pixel at once.
  const double HeightPerX = H / (R - L);
  double X = L;
  if (X < FLeft) {
    X = std::min(R, double(FLeft));
    FCells[0] += HeightPerX * (X - L);
  }
  // Cell by cell up to R or the row's end: the part of H over each cell, split at the
  // mean x of the part. X is below FLeft only when all of the piece is, and then the
  // loop does not run; clamped, X is at least 0, so int() is floor().
  for (int S = int(std::clamp(X, double(FLeft), double(FRight))) - FLeft;
       X < R && S < FRight - FLeft; ++S) {
    const double K = FLeft + S;
    const double Next = std::min(R, K + 1);
    const double Part = HeightPerX * (Next - X);
    const double RightOfPart = Part * (K + 1 - (X + Next) / 2);
    FCells[S] += RightOfPart;
    FCells[S + 1] += Part - RightOfPart;
    X = Next;
  }
}

void TScanlineFill::Accumulate(int Y) {
  std::erase_if(FActive, [Y](const TEdge* E) { return E->EndRow <= Y; });
  for (; FNextEdge < FEdges.size() && FEdges[FNextEdge].FirstRow <= Y; ++FNextEdge)
    if (FEdges[FNextEdge].EndRow > Y)
      FActive.push_back(&FEdges[FNextEdge]);

  for (const TEdge* Active : FActive) {
    const TEdge& E = *Active;
    const double Ya = std::max(E.Y0, double(Y)), Yb = std::min(E.Y1, double(Y + 1));
    const double Xa = Ya == E.Y0 ? E.X0 : E.X0 + (Ya - E.Y0) * E.DxDy;
    const double Xb = Yb == E.Y1 ? E.X1 : E.X0 + (Yb - E.Y0) * E.DxDy;
    AddPiece(Xa, Xb, (Yb - Ya) * E.Direction);
  }
}

inline std::uint8_t TScanlineFill::Alpha(double Coverage) const {
  return CoverageAlpha(EvenOddCoverage(Coverage), AlphaComponent(FColor), *FGamma);
}

inline void TScanlineFill::Paint(TColor32& Pixel, double Coverage) const {
  Pixel = BlendPixel(FColor, Alpha(Coverage), Pixel);
}

// Pixels First .. Last - 1 share one coverage: one alpha, and a plain fill where they
// are fully covered.
inline void TScanlineFill::PaintSpan(TColor32* Pixels, int First, int Last,
                                     double Coverage) const {
  // Below 2^-25 the coverage snaps to 0: outside the polygons, the common case.
  if (First >= Last || std::fabs(Coverage) < 0x1p-25)
    return;
  const std::uint8_t A = Alpha(Coverage);
  if (A == 255)
    std::fill(Pixels + First, Pixels + Last, FColor | 0xFF000000u);
  else if (A != 0)
    for (int X = First; X < Last; ++X)
      Pixels[X] = BlendPixel(FColor, A, Pixels[X]);
}

// A touched range [First, Last] holds the cells that pieces of edges crossed, and in Last
// the rest of their height, which only carries into the pixels to the right. So pixels
// First .. Last - 1 are resolved one by one, and from Last on the running sum stays the
// same up to the next range: that stretch is painted as one span.
void TScanlineFill::Resolve(TColor32* Pixels) {
  // Insertion sort: a row holds a handful of ranges, mostly in order already.
  for (std::size_t I = 1; I < FTouched.size(); ++I)
    for (std::size_t J = I; J > 0 && FTouched[J] < FTouched[J - 1]; --J)
      std::swap(FTouched[J], FTouched[J - 1]);
  const int Width = FRight - FLeft;
  double Sum = 0;
  int Pending = 0, Next = 0;  // pixels Pending .. Next - 1 have coverage Sum; slots below Next are in it
  for (auto [First, Last] : FTouched) {
    if (Last < Next)
      continue;
    // Slots from Next up to First are untouched: the pending pixels reach up to Start.
    const int Start = std::max(First, Next);
    PaintSpan(Pixels, Pending, std::min(Start, Width), Sum);
    for (int S = Start; S < Last; ++S) {
      Sum += FCells[S];
      FCells[S] = 0;
      if (S < Width)
        Paint(Pixels[S], Sum);
    }
    Sum += FCells[Last];
    FCells[Last] = 0;
    Pending = Last;
    Next = Last + 1;
  }
  PaintSpan(Pixels, Pending, Width, Sum);
  FTouched.clear();
}
