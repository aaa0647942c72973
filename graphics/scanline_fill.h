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
// Scratch memory: the edges and one row of the polygons' bounding box.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "color.h"
#include "geometry.h"

class TScanlineFill {
public:
  TScanlineFill(int RasterWidth, int RasterHeight, std::span<const TArrayOfFloatPoint> Polygons,
                TColor32 Color);

  // The fill touches raster rows Top .. Bottom - 1 only; none when they are equal.
  int Top() const { return FTop; }
  int Bottom() const { return FBottom; }

  // Blends the fill into raster row Y, whose pixels start at Line. Rows may come in any
  // order. Precondition: Top <= Y < Bottom, and Line holds the raster's whole row.
  void FillRow(TColor32* Line, int Y);

private:
  struct TEdge {
    double X0, Y0, X1, Y1;  // Y0 < Y1
    double DxDy;
    double Direction;  // +1 where the outline runs down the screen, -1 where it runs up
  };

  int Slot(double X) const;
  void AddPiece(double Xa, double Xb, double H);
  void Accumulate(int Y);
  void Resolve(TColor32* Pixels);
  void Paint(TColor32& Pixel, double Coverage) const;
  void PaintSpan(TColor32* Pixels, int First, int Last, double Coverage) const;

  TColor32 FColor;
  int FTop = 0, FBottom = 0;
  int FLeft = 0, FRight = 0;  // raster columns of the bounding box's row
  std::vector<TEdge> FEdges;
  std::vector<double> FCells;                  // FRight - FLeft + 1 slots
  std::vector<std::pair<int, int>> FTouched;  // slot ranges that pieces of edges added to
};
