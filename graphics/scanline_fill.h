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

#include <array>
#include <cstdint>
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

  // Blends the fill into raster row Y, whose pixels start at Line. Precondition:
  // Top <= Y < Bottom, Y above the row of the previous call, and Line holds the whole row.
  void FillRow(TColor32* Line, int Y);

private:
  struct TEdge {
    double X0, Y0, X1, Y1;  // Y0 < Y1
    double DxDy;
    double Direction;  // +1 where the outline runs down the screen, -1 where it runs up
    int FirstRow, EndRow;  // the raster rows it crosses: FirstRow .. EndRow - 1
  };

  int Slot(double X) const;
  void AddPiece(double Xa, double Xb, double H);
  void AddWidePiece(double L, double R, double H);
  void Accumulate(int Y);
  void Resolve(TColor32* Pixels);
  std::uint8_t Alpha(double Coverage) const;
  void Paint(TColor32& Pixel, double Coverage) const;
  void PaintSpan(TColor32* Pixels, int First, int Last, double Coverage) const;

  TColor32 FColor;
  int FTop = 0, FBottom = 0;
  int FLastRow = -1;
  int FLeft = 0, FRight = 0;  // raster columns of the bounding box's row
  const std::array<std::uint8_t, 256>* FGamma;
  std::vector<TEdge> FEdges;                   // in the order of their first rows
  std::size_t FNextEdge = 0;                   // the first edge not yet active
  std::vector<TEdge*> FActive;                 // edges that reach the current row
  std::vector<double> FCells;                  // FRight - FLeft + 1 slots
  std::vector<std::pair<int, int>> FTouched;  // slot ranges that pieces of edges added to
};
