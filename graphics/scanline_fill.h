// TScanlineFill: the anti-aliased even-odd fill of one polygon set, done one raster row
// at a time, so that several fills can be drawn into the same row one after another
// while it is in the cache.
//
// A pixel's coverage c is the signed area of the polygons within its square (the
// integral of the winding number: anticlockwise on the screen counts positive,
// clockwise negative); all polygons of the set add into the same sums. The coverage is
// folded even-odd, turned into an alpha by the gamma table and the fill colour's alpha,
// and the colour is blended onto the pixel with that alpha. Only pixels inside the
// raster are touched. Points that are not finite numbers make the fill draw nothing.
//
// Memory: a fill keeps its edges; the cells of the row being drawn are lent to it by
// the caller (TRowCells), one set for all fills of a raster. A fill that is Reset and a
// TRowCells that lives on keep their memory, so drawing picture after picture allocates
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "blend_table.h"
#include "color.h"
#include "coverage.h"
#include "fill_edges.h"
#include "geometry.h"
#include "touched_ranges.h"

namespace quiltmark {

// The cells of one raster row, lent to each fill in turn. Every cell is 0 between two
// rows: a fill that adds to cells resolves them back to 0.
class TRowCells {
public:
  // Makes room for a raster of that width and for fills of up to Edges edges.
  void Prepare(int RasterWidth, std::size_t Edges) {
    if (FCells.size() < std::size_t(RasterWidth) + 1)
      FCells.assign(std::size_t(RasterWidth) + 1, 0);
    if (FTouched.size() < Edges)
      FTouched.resize(Edges);
  }

private:
  friend class TScanlineFill;
  std::vector<TFixedCoverage> FCells;
  std::vector<std::uint64_t> FTouched;  // room for TTouchedRanges
};

class TScanlineFill {
public:
  // Starts a fill anew, keeping the memory of the last one. Table must be built for
  // Color, over any background, and live while the fill paints.
  void Reset(int RasterWidth, int RasterHeight, std::span<const TArrayOfFloatPoint> Polygons,
             TColor32 Color, const TBlendTable& Table);

  // The fill touches raster rows Top .. Bottom - 1 only; none when they are equal.
  int Top() const { return FEdges.Top(); }
  int Bottom() const { return FEdges.Bottom(); }
  // The most pieces of edges that one row can have: what TRowCells must make room for.
  std::size_t EdgeCount() const { return FEdges.Count(); }

  // Blends raster row Y, whose pixels start at Line. Precondition: Top <= Y < Bottom, Y
  // below the row drawn before, Cells prepared for this raster and this fill.
  void PaintRow(int Y, TColor32* Line, TRowCells& Cells);

  // Whether row Y gets exactly what row Y - 1 got (steady_rows.h). Precondition: row
  // Y - 1 was drawn last, or would have been drawn as the row above it.
  bool SameAsRowAbove(int Y) const { return FEdges.SameAsRowAbove(Y); }

private:
  void Accumulate(int Y, TFixedCoverage* Cells, TTouchedRanges& Touched);
  void AddPiece(double Xa, double Xb, double H, TFixedCoverage FixedH, TFixedCoverage* Cells,
                TTouchedRanges& Touched) const;
  void AddWidePiece(double L, double R, double H, TFixedCoverage* Cells) const;
  void Resolve(TColor32* Pixels, TFixedCoverage* Cells, TTouchedRanges& Touched) const;
  void PaintSpan(TColor32* Pixels, int First, int Last, TFixedCoverage Coverage) const;
  std::uint32_t StepOf(TFixedCoverage Coverage) const {
    return GammaStep(EvenOddFold(Coverage), FScale);
  }

  std::uint32_t FScale = 0;  // the colour's alpha * 257
  const TBlendTable* FTable = nullptr;
  const std::uint8_t* FGamma = CoverageGamma().data();
  TFillEdges FEdges;
  int FLeft = 0, FRight = 0;       // raster columns of the bounding box's row
  double FLeftX = 0, FRightX = 0;  // the same as numbers
};

}  // namespace quiltmark
