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
#include <cassert>
#include <cmath>
#include <span>
#include <vector>

#include "blend.h"
#include "coverage.h"

namespace {

struct TEdge {
  double X0, Y0, X1, Y1;  // Y0 < Y1
  double DxDy;
  double Direction;  // +1 where the outline runs down the screen, -1 where it runs up
};

// floor() without a library call. Precondition: |X| < 2^62.
double Floor(double X) {
  assert(std::fabs(X) < 0x1p62);
  const double T = double(std::int64_t(X));
  return T > X ? T - 1 : T;
}

// One row of the bounding box: pixels Left .. Right - 1 of the raster, and one slot
// more that collects what lies right of them and is never resolved.
struct TRow {
  int Left, Right;
  std::vector<double> Cells;
  std::vector<std::pair<int, int>> Touched;  // slot ranges that edges added to

  int Width() const { return Right - Left; }
  // The slot of the cell that holds X; cells left of the row share slot 0.
  int Slot(double X) const {
    return int(Floor(std::clamp(X, double(Left), double(Right)))) - Left;
  }
};

std::vector<TEdge> EdgesOf(std::span<const TArrayOfFloatPoint> Polygons) {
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

// Adds a piece of edge that runs within one row from x = Xa to x = Xb, with signed
// height H, to the cells it crosses.
void AddPiece(TRow& Row, double Xa, double Xb, double H) {
  const double L = std::min(Xa, Xb), R = std::max(Xa, Xb);
  Row.Touched.emplace_back(Row.Slot(L), std::min(Row.Slot(R) + 1, Row.Width()));

  if (R == L) {  // vertical: all of H in the cell that holds it
    const int S = Row.Slot(L);
    const double Right = L < Row.Left ? 0 : H * (Row.Left + S + 1 - L);
    Row.Cells[S] += Right;
    Row.Cells[Row.Slot(L + 1)] += H - Right;
    return;
  }
  // Whatever lies left of the row enters the running sum in its first pixel at once.
  const double HeightPerX = H / (R - L);
  double X = L;
  if (X < Row.Left) {
    X = std::min(R, double(Row.Left));
    Row.Cells[0] += HeightPerX * (X - L);
  }
  for (double K = Floor(std::min(X, double(Row.Right))); X < R && K < Row.Right; ++K) {
    const double Next = std::min(R, K + 1);
    const double Part = HeightPerX * (Next - X);
    const double Mean = (X + Next) / 2;
    const int S = int(K) - Row.Left;
    Row.Cells[S] += Part * (K + 1 - Mean);
    Row.Cells[S + 1] += Part * (Mean - K);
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

class TSpanPainter {
public:
  TSpanPainter(TColor32 Color) : FColor(Color), FAlpha(AlphaComponent(Color)) {}

  std::uint8_t Alpha(double Coverage) const {
    return CoverageAlpha(EvenOddCoverage(Coverage), FAlpha, FGamma);
  }

  void Pixel(TColor32& P, double Coverage) const { P = BlendPixel(FColor, Alpha(Coverage), P); }

  // Pixels First .. Last - 1 share one coverage: one alpha, and a plain fill where
  // they are fully covered.
  void Span(TColor32* Line, int First, int Last, double Coverage) const {
    if (First >= Last)
      return;
    const std::uint8_t A = Alpha(Coverage);
    if (A == 255)
      std::fill(Line + First, Line + Last, FColor | 0xFF000000u);
    else if (A != 0)
      for (int X = First; X < Last; ++X)
        Line[X] = BlendPixel(FColor, A, Line[X]);
  }

private:
  TColor32 FColor;
  std::uint8_t FAlpha;
  const std::array<std::uint8_t, 256>& FGamma = CoverageGamma();
};

// A touched range [First, Last] holds the cells that pieces of edges crossed, and in Last
// the rest of their height, which only carries into the pixels to the right. So pixels
// First .. Last - 1 are resolved one by one, and from Last on the running sum stays the
// same up to the next range: that stretch is painted as one span.
void Resolve(TRow& Row, TColor32* Line, const TSpanPainter& Painter) {
  std::sort(Row.Touched.begin(), Row.Touched.end());
  TColor32* Pixels = Line + Row.Left;
  const int Width = Row.Width();
  double Sum = 0;
  int Pending = 0, Next = 0;  // pixels Pending .. Next - 1 have coverage Sum; slots below Next are in it
  for (auto [First, Last] : Row.Touched) {
    if (Last < Next)
      continue;
    // Slots from Next up to First are untouched: the pending pixels reach up to Start.
    const int Start = std::max(First, Next);
    Painter.Span(Pixels, Pending, std::min(Start, Width), Sum);
    for (int S = Start; S < Last; ++S) {
      Sum += Row.Cells[S];
      Row.Cells[S] = 0;
      if (S < Width)
        Painter.Pixel(Pixels[S], Sum);
    }
    Sum += Row.Cells[Last];
    Row.Cells[Last] = 0;
    Pending = Last;
    Next = Last + 1;
  }
  Painter.Span(Pixels, Pending, Width, Sum);
  Row.Touched.clear();
}

void Fill(TBitmap32& Bitmap, std::span<const TArrayOfFloatPoint> Polygons, TColor32 Color) {
  double MinX = INFINITY, MinY = INFINITY, MaxX = -INFINITY, MaxY = -INFINITY;
  for (const TArrayOfFloatPoint& P : Polygons)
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
  Row.Cells.assign(std::size_t(Row.Width()) + 1, 0.0);

  const std::vector<TEdge> Edges = EdgesOf(Polygons);
  const TSpanPainter Painter(Color);
  for (int Y = Top; Y < Bottom; ++Y) {
    Accumulate(Row, Edges, Y);
    Resolve(Row, Bitmap.ScanLine(Y), Painter);
  }
  Bitmap.Changed();
}

}  // namespace

void PolyPolygonFS(TBitmap32& Bitmap, const TArrayOfArrayOfFloatPoint& Points, TColor32 Color) {
  Fill(Bitmap, Points, Color);
}

void PolygonFS(TBitmap32& Bitmap, const TArrayOfFloatPoint& Points, TColor32 Color) {
  Fill(Bitmap, std::span(&Points, 1), Color);
}
