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
// The running sum is constant between the cells that an edge touched, so the resolve
// only computes the touched cells one by one and fills the stretches between them as
// whole spans; the scratch memory is one row of the polygons' bounding box.
//
// Clipping needs no geometry: cells left of the raster add into its first cell, which
// is where their area enters the running sum anyway, and cells right of it are never
// resolved. Rows outside the raster are skipped.
#include "polygon_fill.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "blend.h"
#include "coverage.h"

namespace {

struct TEdge {
  double X0, Y0, X1, Y1;  // Y0 < Y1
  double DxDy;
  double Direction;  // +1 where the outline runs down the screen, -1 where it runs up
};

struct TRow {
  int Left, Right;                                 // pixels Left .. Right - 1 are resolved
  std::vector<double> Cells;                       // Right - Left + 1 slots
  std::vector<std::pair<int, int>> Touched;        // slot ranges edges touched
  int Slot(double X) const {                       // precondition: X is finite
    return int(std::clamp(std::floor(X), double(Left), double(Right)) - Left);
  }
};

std::vector<TEdge> EdgesOf(const TArrayOfArrayOfFloatPoint& Polygons) {
  std::vector<TEdge> Edges;
  for (const TArrayOfFloatPoint& P : Polygons)
    for (std::size_t I = 0, J = P.size() - 1; I < P.size(); J = I++) {
      const TFloatPoint A = P[J], B = P[I];
      if (A.Y == B.Y)
        continue;  // a horizontal edge adds no area
      TEdge E = A.Y < B.Y ? TEdge{A.X, A.Y, B.X, B.Y, 0, 1} : TEdge{B.X, B.Y, A.X, A.Y, 0, -1};
      E.DxDy = (E.X1 - E.X0) / (E.Y1 - E.Y0);
      Edges.push_back(E);
    }
  return Edges;
}

// Adds a piece of edge from (Xa, .) to (Xb, .) with signed height H to the row.
void AddPiece(TRow& Row, double Xa, double Xb, double H) {
  const double L = std::min(Xa, Xb), R = std::max(Xa, Xb);
  const int First = Row.Slot(L), Last = std::min(Row.Slot(R) + 1, Row.Right - Row.Left);
  Row.Touched.emplace_back(First, Last);
  if (R == L) {  // vertical: all of H in one cell
    const double K = std::floor(L);
    Row.Cells[First] += H * (K + 1 - L);
    Row.Cells[Row.Slot(K + 1)] += H * (L - K);
    return;
  }
  // Everything left of the row's first pixel enters the running sum there at once.
  double X = L;
  if (X < Row.Left) {
    X = std::min(R, double(Row.Left));
    Row.Cells[0] += H * (X - L) / (R - L);
  }
  for (double K = std::floor(X); X < R && K < Row.Right; ++K) {
    const double Next = std::min(R, K + 1);
    const double Part = H * (Next - X) / (R - L);
    const double Mean = (X + Next) / 2;
    Row.Cells[Row.Slot(K)] += Part * (K + 1 - Mean);
    Row.Cells[Row.Slot(K + 1)] += Part * (Mean - K);
    X = Next;
  }
}

void Accumulate(TRow& Row, const std::vector<TEdge>& Edges, int Y) {
  for (const TEdge& E : Edges) {
    if (E.Y1 <= Y || E.Y0 >= Y + 1)
      continue;
    const double Ya = std::max(E.Y0, double(Y)), Yb = std::min(E.Y1, double(Y + 1));
    const double Xa = Ya == E.Y0 ? E.X0 : E.X0 + (Ya - E.Y0) * E.DxDy;
    const double Xb = Yb == E.Y1 ? E.X1 : E.X0 + (Yb - E.Y0) * E.DxDy;
    AddPiece(Row, Xa, Xb, (Yb - Ya) * E.Direction);
  }
}

// Pixels First .. Last - 1 of the row share one coverage.
void FillSpan(TColor32* Line, int First, int Last, double Coverage, TColor32 Color) {
  const std::uint8_t A = CoverageAlpha(EvenOddCoverage(Coverage), AlphaComponent(Color));
  if (A == 0 || First >= Last)
    return;
  if (A == 255) {
    std::fill(Line + First, Line + Last, Color | 0xFF000000u);
    return;
  }
  for (int X = First; X < Last; ++X)
    Line[X] = BlendPixel(Color, A, Line[X]);
}

void Resolve(TRow& Row, TColor32* Line, TColor32 Color) {
  std::sort(Row.Touched.begin(), Row.Touched.end());
  const int Width = Row.Right - Row.Left;
  TColor32* Pixels = Line + Row.Left;
  double Sum = 0;
  int Next = 0;  // first slot not yet resolved
  for (auto [First, Last] : Row.Touched) {
    if (Last < Next)
      continue;
    FillSpan(Pixels, Next, First, Sum, Color);
    for (int S = std::max(First, Next); S <= Last; ++S) {
      Sum += Row.Cells[S];
      Row.Cells[S] = 0;
      if (S < Width)
        FillSpan(Pixels, S, S + 1, Sum, Color);
    }
    Next = Last + 1;
  }
  FillSpan(Pixels, Next, Width, Sum, Color);
  Row.Touched.clear();
}

}  // namespace

void PolyPolygonFS(TBitmap32& Bitmap, const TArrayOfArrayOfFloatPoint& Points, TColor32 Color) {
  double MinX = INFINITY, MinY = INFINITY, MaxX = -INFINITY, MaxY = -INFINITY;
  for (const TArrayOfFloatPoint& P : Points)
    for (const TFloatPoint& Q : P) {
      if (!std::isfinite(Q.X) || !std::isfinite(Q.Y))
        return;  // a point that is not a number draws nothing
      MinX = std::min(MinX, double(Q.X)), MaxX = std::max(MaxX, double(Q.X));
      MinY = std::min(MinY, double(Q.Y)), MaxY = std::max(MaxY, double(Q.Y));
    }
  // Nothing to draw on an empty raster or for no points.
  if (Bitmap.Empty() || MinX > MaxX)
    return;

  const auto ClampTo = [](double V, int Limit) { return int(std::clamp(V, 0.0, double(Limit))); };
  TRow Row;
  Row.Left = ClampTo(std::floor(MinX), Bitmap.Width());
  Row.Right = ClampTo(std::ceil(MaxX), Bitmap.Width());
  const int Top = ClampTo(std::floor(MinY), Bitmap.Height());
  const int Bottom = ClampTo(std::ceil(MaxY), Bitmap.Height());
  if (Row.Left >= Row.Right || Top >= Bottom)
    return;
  Row.Cells.assign(std::size_t(Row.Right - Row.Left) + 1, 0.0);

  const std::vector<TEdge> Edges = EdgesOf(Points);
  for (int Y = Top; Y < Bottom; ++Y) {
    Accumulate(Row, Edges, Y);
    Resolve(Row, Bitmap.ScanLine(Y), Color);
  }
  Bitmap.Changed();
}

void PolygonFS(TBitmap32& Bitmap, const TArrayOfFloatPoint& Points, TColor32 Color) {
  PolyPolygonFS(Bitmap, TArrayOfArrayOfFloatPoint{Points}, Color);
}
