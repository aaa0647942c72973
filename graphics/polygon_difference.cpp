// The only file that knows the clipping library: it turns our polygons into its
// integer paths and back.
#include "polygon_difference.h"

#include <algorithm>
#include <cmath>

#include <polyclipping/clipper.hpp>

namespace {

// Coordinates are snapped to this grid: fine enough for every point the figures
// need (multiples of 1/4), coarse enough to keep the integer arithmetic exact.
constexpr double GridScale = 1024;
// Largest magnitude the library accepts for its 64-bit coordinates.
constexpr double CoordinateLimit = 4.6e18;

ClipperLib::cInt ToGrid(float Coordinate) {
  const double Scaled = std::round(double(Coordinate) * GridScale);
  if (!(std::fabs(Scaled) <= CoordinateLimit))  // also catches NaN
    throw EPolygonRangeError();
  return ClipperLib::cInt(Scaled);
}

ClipperLib::Paths ToPaths(const TArrayOfArrayOfFloatPoint& Polygons) {
  ClipperLib::Paths Paths;
  for (const TArrayOfFloatPoint& Polygon : Polygons) {
    if (Polygon.size() < 3)
      continue;
    ClipperLib::Path& Path = Paths.emplace_back();
    for (const TFloatPoint& P : Polygon)
      Path.emplace_back(ToGrid(P.X), ToGrid(P.Y));
  }
  return Paths;
}

// Twice the signed area with y pointing down: positive for clockwise on the screen.
double DoubledArea(const ClipperLib::Path& Path) {
  double Sum = 0;
  for (std::size_t I = 0, J = Path.size() - 1; I < Path.size(); J = I++)
    Sum += double(Path[J].X) * double(Path[I].Y) - double(Path[I].X) * double(Path[J].Y);
  return Sum;
}

void Collect(const ClipperLib::PolyNode& Node, TArrayOfArrayOfFloatPoint& Result) {
  for (const ClipperLib::PolyNode* Child : Node.Childs) {
    ClipperLib::Path Path = Child->Contour;
    const bool WantClockwise = Child->IsHole();
    if ((DoubledArea(Path) > 0) != WantClockwise)
      std::reverse(Path.begin(), Path.end());
    TArrayOfFloatPoint& Polygon = Result.emplace_back();
    for (const ClipperLib::IntPoint& P : Path)
      Polygon.push_back({float(double(P.X) / GridScale), float(double(P.Y) / GridScale)});
    Collect(*Child, Result);
  }
}

}  // namespace

TArrayOfArrayOfFloatPoint PolygonDifference(const TArrayOfArrayOfFloatPoint& Subjects,
                                            const TArrayOfArrayOfFloatPoint& Clips) {
  ClipperLib::Clipper Clipper;
  Clipper.AddPaths(ToPaths(Subjects), ClipperLib::ptSubject, true);
  Clipper.AddPaths(ToPaths(Clips), ClipperLib::ptClip, true);
  ClipperLib::PolyTree Tree;
  Clipper.Execute(ClipperLib::ctDifference, Tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);

  TArrayOfArrayOfFloatPoint Result;
  Collect(Tree, Result);
  return Result;
}
