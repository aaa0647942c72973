// TScanlineFill: the anti-aliased even-odd fill of one polygon set, done one raster row
// at a time, so that callers can fill a whole raster row by row or interleave several
// fills on the same row.
//
// A pixel's coverage c is the signed area of the polygons within its square (the
// integral of the winding number: anticlockwise on the screen counts positive,
// clockwise negative); all polygons of the set add into the same sums. The coverage is
// folded even-odd, turned into an alpha by the gamma table and the fill colour's alpha,
// and the colour is blended onto the pixel with that alpha. Only pixels inside the
// raster are touched. Points that are not finite numbers make the fill draw nothing.
//
// A row is done in two steps: ScanRow works out which pixels change and with which
// alphas (as runs, left to right), and PaintRow blends them. Between the two a caller
// can use the runs itself, for instance to write a row once for several fills.
//
// Scratch memory: the edges and one row of the polygons' bounding box.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "color.h"
#include "coverage.h"
#include "geometry.h"

namespace quiltmark {

class TScanlineFill {
public:
  // Raster columns First .. Last - 1 of the row, blended with Alpha, or, where Alpha is
  // Varying, column First + i with Alphas[i].
  struct TRun {
    static constexpr int Varying = -1;
    int First, Last;
    int Alpha;
    const std::uint8_t* Alphas;
    // An opaque colour at full coverage replaces whatever lies under the run.
    bool Covers() const { return Alpha == 255; }
    // Precondition: First <= X < Last.
    std::uint8_t AlphaAt(int X) const {
      return Alpha == Varying ? Alphas[X - First] : std::uint8_t(Alpha);
    }
  };

  TScanlineFill(int RasterWidth, int RasterHeight, std::span<const TArrayOfFloatPoint> Polygons,
                TColor32 Color);

  // The fill touches raster rows Top .. Bottom - 1 only; none when they are equal.
  int Top() const { return FTop; }
  int Bottom() const { return FBottom; }
  // Likewise raster columns Left .. Right - 1 only.
  int Left() const { return FLeft; }
  int Right() const { return FRight; }

  // Works out raster row Y. Precondition: Top <= Y < Bottom, Y below the previous row.
  // Returns false when row Y is the row just above it over again: where every edge that
  // crosses both rows is vertical, they get the same runs, and the work is skipped.
  bool ScanRow(int Y);
  // The runs of the row last scanned, left to right, apart from each other.
  std::span<const TRun> Runs() const { return {FRuns.data(), FRunCount}; }
  // Blends the row last scanned into the raster row whose pixels start at Line.
  void PaintRow(TColor32* Line) const;
  TColor32 Color() const { return FColor; }

  void FillRow(TColor32* Line, int Y) {
    ScanRow(Y);
    PaintRow(Line);
  }

private:
  struct TEdge {
    double X0, Y0, X1, Y1;  // Y0 < Y1
    double DxDy;
    double Direction;  // +1 where the outline runs down the screen, -1 where it runs up
    int FirstRow, EndRow;  // the raster rows it crosses: FirstRow .. EndRow - 1
  };

  int Slot(double X) const;
  void Touch(int First, int Last);
  void AddPiece(double Xa, double Xb, double H);
  void AddWidePiece(double L, double R, double H);
  void UpdateActiveEdges(int Y);
  void Accumulate(int Y);
  void Resolve();
  std::uint8_t Alpha(TFixedCoverage Coverage) const;
  void AddSpan(int First, int Last, TFixedCoverage Coverage);

  TColor32 FColor;
  int FTop = 0, FBottom = 0;
  int FLastRow = -1;
  int FLeft = 0, FRight = 0;  // raster columns of the bounding box's row
  const std::array<std::uint8_t, 256>* FGamma;
  std::vector<TEdge> FEdges;             // in the order of their first rows
  std::size_t FNextEdge = 0;             // the first edge not yet active
  int FNextChange = 0;                   // the next row where an edge starts or ends
  // Rows FSteadyFirst .. FSteadyLast: the active edges are all vertical and run through
  // the whole row. None when they are not all vertical.
  int FSteadyFirst = 0, FSteadyLast = -1;
  std::vector<const TEdge*> FActive;     // edges that reach the current row
  std::vector<TFixedCoverage> FCells;    // FRight - FLeft + 1 slots
  // Each active edge adds one piece to a row, so a row has at most as many touched
  // ranges as there are edges, and at most twice as many runs and one more.
  std::vector<std::uint64_t> FTouched;   // slot ranges that pieces added to: First << 32 | Last
  std::size_t FTouchedCount = 0;
  std::vector<std::uint8_t> FAlphas;     // per slot, for the runs of varying alpha
  std::vector<TRun> FRuns;
  std::size_t FRunCount = 0;
};

}  // namespace quiltmark
