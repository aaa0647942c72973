// The only file that knows the clipping library: it turns our polygons into its
// integer paths and back.
#include "polygon_difference.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include <polyclipping/clipper.hpp>

namespace quiltmark {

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
// Precondition: the path has at least one point.
double DoubledArea(const ClipperLib::Path& Path) {
  assert(!Path.empty());
  double Sum = 0;
  for (std::size_t I = 0, J = Path.size() - 1; I < Path.size(); J = I++)
    Sum += double(Path[J].X) * double(Path[I].Y) - double(Path[I].X) * double(Path[J].Y);
  return Sum;
}

// Whether the even-odd region of Path holds the point.
bool Contains(const ClipperLib::Path& Path, double X, double Y) {
  bool Inside = false;
  for (std::size_t I = 0, J = Path.size() - 1; I < Path.size(); J = I++) {
    const double Xi = double(Path[I].X), Yi = double(Path[I].Y);
    const double Xj = double(Path[J].X), Yj = double(Path[J].Y);
    if ((Yi > Y) != (Yj > Y) && X < Xi + (Y - Yi) * (Xj - Xi) / (Yj - Yi))
      Inside = !Inside;
  }
  return Inside;
}

// A point just inside the outline, beside the middle of its longest edge. The outlines
// of a result neither cross nor share edges, so no other outline passes between the
// edge and the point. Precondition: the outline encloses some area.
void PointInside(const ClipperLib::Path& Path, double& X, double& Y) {
  std::size_t Longest = 0;
  double LongestLength = -1;
  for (std::size_t I = 0; I < Path.size(); ++I) {
    const ClipperLib::IntPoint &A = Path[I], &B = Path[(I + 1) % Path.size()];
    const double Length = std::hypot(double(B.X - A.X), double(B.Y - A.Y));
    if (Length > LongestLength)
      Longest = I, LongestLength = Length;
  }
  assert(LongestLength > 0);
  const ClipperLib::IntPoint &A = Path[Longest], &B = Path[(Longest + 1) % Path.size()];
  // The interior lies to the right of the direction of travel for a clockwise outline.
  const double Side = DoubledArea(Path) > 0 ? 1 : -1;
  const double Step = 1e-4 / LongestLength;
  X = (double(A.X) + double(B.X)) / 2 - Side * double(B.Y - A.Y) * Step;
  Y = (double(A.Y) + double(B.Y)) / 2 + Side * double(B.X - A.X) * Step;
}

// Outlines of the result may come in any orientation (and the library's own idea of
// which are holes is unreliable where outlines touch at a point). An outline inside an
// even number of others is an outer one and turns anticlockwise; the others are holes
// and turn clockwise.
void Orient(ClipperLib::Paths& Paths) {
  std::vector<bool> Hole(Paths.size());
  for (std::size_t I = 0; I < Paths.size(); ++I) {
    double X, Y;
    PointInside(Paths[I], X, Y);
    for (std::size_t J = 0; J < Paths.size(); ++J)
      if (J != I && Contains(Paths[J], X, Y))
        Hole[I] = !Hole[I];
  }
  for (std::size_t I = 0; I < Paths.size(); ++I)
    if ((DoubledArea(Paths[I]) > 0) != Hole[I])
      std::reverse(Paths[I].begin(), Paths[I].end());
}

}  // namespace

TArrayOfArrayOfFloatPoint PolygonDifference(const TArrayOfArrayOfFloatPoint& Subjects,
                                            const TArrayOfArrayOfFloatPoint& Clips) {
  ClipperLib::Clipper Clipper;
  Clipper.AddPaths(ToPaths(Subjects), ClipperLib::ptSubject, true);
  Clipper.AddPaths(ToPaths(Clips), ClipperLib::ptClip, true);
  ClipperLib::Paths Paths;
  Clipper.Execute(ClipperLib::ctDifference, Paths, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  std::erase_if(Paths,
                [](const ClipperLib::Path& P) { return P.size() < 3 || DoubledArea(P) == 0; });
  Orient(Paths);

  TArrayOfArrayOfFloatPoint Result;
  for (const ClipperLib::Path& Path : Paths) {
    TArrayOfFloatPoint& Polygon = Result.emplace_back();
    for (const ClipperLib::IntPoint& P : Path)
      Polygon.push_back({float(double(P.X) / GridScale), float(double(P.Y) / GridScale)});
  }
  return Result;
}

}  // namespace quiltmark
