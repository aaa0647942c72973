#include "reference_fill.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "identicon.h"

namespace quiltmark {

namespace {

struct TPoint {
  double X, Y;
};
using TPath = std::vector<TPoint>;

enum class TAxis { X, Y };
enum class TKeep { AtLeast, AtMost };

double Along(TAxis Axis, const TPoint& P) { return Axis == TAxis::X ? P.X : P.Y; }

// The point where segment A-B meets the line Axis = Bound.
// Precondition: A and B lie on different sides of that line.
TPoint Crossing(const TPoint& A, const TPoint& B, TAxis Axis, double Bound) {
  const double VA = Along(Axis, A), VB = Along(Axis, B);
  assert((VA < Bound) != (VB < Bound) || (VA > Bound) != (VB > Bound));
  const double T = (Bound - VA) / (VB - VA);
  // The crossing coordinate is set exactly, so neighbouring pixels share their edge.
  if (Axis == TAxis::X)
    return {Bound, A.Y + T * (B.Y - A.Y)};
  return {A.X + T * (B.X - A.X), Bound};
}

// One Sutherland-Hodgman step: Out becomes the part of Path on the kept side of
// Axis = Bound. Out keeps its capacity, so the per-pixel loop does not allocate.
void ClipToHalfPlane(const TPath& Path, TAxis Axis, double Bound, TKeep Keep, TPath& Out) {
  auto Inside = [&](const TPoint& P) {
    return Keep == TKeep::AtLeast ? Along(Axis, P) >= Bound : Along(Axis, P) <= Bound;
  };
  Out.clear();
  const std::size_t N = Path.size();
  for (std::size_t I = 0; I < N; ++I) {
    const TPoint& Previous = Path[I == 0 ? N - 1 : I - 1];
    const TPoint& Current = Path[I];
    if (Inside(Current)) {
      if (!Inside(Previous))
        Out.push_back(Crossing(Previous, Current, Axis, Bound));
      Out.push_back(Current);
    } else if (Inside(Previous)) {
      Out.push_back(Crossing(Previous, Current, Axis, Bound));
    }
  }
}

// Precondition: Out and Scratch are distinct from Path and from each other.
void ClipToBand(const TPath& Path, TAxis Axis, double Low, double High, TPath& Scratch,
                TPath& Out) {
  assert(&Path != &Scratch && &Path != &Out && &Scratch != &Out);
  ClipToHalfPlane(Path, Axis, Low, TKeep::AtLeast, Scratch);
  ClipToHalfPlane(Scratch, Axis, High, TKeep::AtMost, Out);
}

// Taken about the first point, so large coordinates do not swamp a small piece.
double PathArea(const TPath& Path) {
  if (Path.size() < 3)
    return 0;
  const TPoint& O = Path[0];
  double Twice = 0;
  for (std::size_t I = 1; I + 1 < Path.size(); ++I) {
    const double AX = Path[I].X - O.X, AY = Path[I].Y - O.Y;
    const double BX = Path[I + 1].X - O.X, BY = Path[I + 1].Y - O.Y;
    Twice += AX * BY - BX * AY;
  }
  // With y pointing down, a positive cross product turns clockwise on the screen.
  return -Twice / 2;
}

TPath ToPath(const TArrayOfFloatPoint& Polygon) {
  TPath Path;
  for (const TFloatPoint& P : Polygon)
    Path.push_back({P.X, P.Y});
  return Path;
}

struct TBounds {
  double MinX, MinY, MaxX, MaxY;
};

// Precondition: Path is not empty.
TBounds BoundsOf(const TPath& Path) {
  assert(!Path.empty());
  TBounds B{Path[0].X, Path[0].Y, Path[0].X, Path[0].Y};
  for (const TPoint& P : Path) {
    B.MinX = std::min(B.MinX, P.X);
    B.MaxX = std::max(B.MaxX, P.X);
    B.MinY = std::min(B.MinY, P.Y);
    B.MaxY = std::max(B.MaxY, P.Y);
  }
  return B;
}

// Precondition: V is finite. Clamped far beyond any window the tests use.
int FloorToInt(double V) {
  assert(std::isfinite(V));
  return int(std::clamp(std::floor(V), -1e9, 1e9));
}

void AddPathCoverage(const TPath& Path, const TPixelWindow& Window, std::vector<double>& Sums) {
  if (Path.size() < 3)
    return;
  TPath Strip, Piece, Scratch;
  const TBounds B = BoundsOf(Path);
  const int RowFirst = std::max(Window.Y0, FloorToInt(B.MinY));
  const int RowLast = std::min(Window.Y1 - 1, FloorToInt(B.MaxY));
  for (int Y = RowFirst; Y <= RowLast; ++Y) {
    ClipToBand(Path, TAxis::Y, Y, Y + 1.0, Scratch, Strip);
    if (Strip.size() < 3)
      continue;
    const TBounds S = BoundsOf(Strip);
    const int ColumnFirst = std::max(Window.X0, FloorToInt(S.MinX));
    const int ColumnLast = std::min(Window.X1 - 1, FloorToInt(S.MaxX));
    double* Row = Sums.data() + std::size_t(Y - Window.Y0) * std::size_t(Window.Width());
    for (int X = ColumnFirst; X <= ColumnLast; ++X) {
      ClipToBand(Strip, TAxis::X, X, X + 1.0, Scratch, Piece);
      Row[X - Window.X0] += PathArea(Piece);
    }
  }
}

// |C| folded into 0..1: the share of the pixel that the even-odd rule fills when the
// pixel holds a single non-zero winding number.
double EvenOddFold(double C) {
  const double F = std::fmod(std::abs(C), 2.0);
  return F > 1 ? 2 - F : F;
}

std::uint8_t Gamma(std::int64_t I) {
  static const std::array<std::uint8_t, 256> Table = [] {
    std::array<std::uint8_t, 256> T{};
    for (int K = 0; K < 256; ++K)
      T[K] = std::uint8_t(std::lround(255.0 * std::pow(K / 255.0, 1.6)));
    return T;
  }();
  assert(I >= 0 && I < 256);
  return Table[std::size_t(I)];
}

std::uint32_t BlendChannel(std::uint32_t F, std::uint32_t A, std::uint32_t B) {
  return (F * A + B * (255 - A) + 127) / 255;  // the quotient rounded to nearest
}

}  // namespace

double SignedArea(const TArrayOfFloatPoint& Polygon) { return PathArea(ToPath(Polygon)); }

std::vector<double> PixelCoverage(const TArrayOfArrayOfFloatPoint& Polygons,
                                  const TPixelWindow& Window) {
  assert(Window.Width() >= 0 && Window.Height() >= 0);
  std::vector<double> Sums(std::size_t(Window.Width()) * std::size_t(Window.Height()), 0.0);
  for (const TArrayOfFloatPoint& Polygon : Polygons)
    AddPathCoverage(ToPath(Polygon), Window, Sums);
  return Sums;
}

double EvenOddArea(const TArrayOfArrayOfFloatPoint& Polygons, const TPixelWindow& Window) {
  for (const TArrayOfFloatPoint& Polygon : Polygons) {
    for (const TFloatPoint& P : Polygon) {
      assert(P.X >= Window.X0 && P.X <= Window.X1 && P.Y >= Window.Y0 && P.Y <= Window.Y1);
      (void)P;
    }
  }
  double Area = 0;
  for (double C : PixelCoverage(Polygons, Window))
    Area += EvenOddFold(C);
  return Area;
}

std::uint8_t ReferenceAlpha(double C) {
  assert(std::isfinite(C) && std::abs(C) < 1e12);
  std::int64_t V = std::llabs(std::int64_t(std::floor(C * 65536.0))) % 131072;
  if (V >= 65536)
    V = 131071 - V;
  return Gamma(V * 255 * 257 >> 24);
}

TColor32 ReferenceBlend(TColor32 F, std::uint8_t A, TColor32 B) {
  if (A == 0)
    return B;
  if (A == 255)
    return F | 0xFF000000u;
  return Color32(std::uint8_t(BlendChannel(RedComponent(F), A, RedComponent(B))),
                 std::uint8_t(BlendChannel(GreenComponent(F), A, GreenComponent(B))),
                 std::uint8_t(BlendChannel(BlueComponent(F), A, BlueComponent(B))),
                 std::uint8_t(A + (AlphaComponent(B) * (255u - A) + 127) / 255));
}

std::size_t TReferencePicture::Index(int X, int Y) const {
  assert(X >= Window.X0 && X < Window.X1 && Y >= Window.Y0 && Y < Window.Y1);
  return std::size_t(Y - Window.Y0) * std::size_t(Window.Width()) + std::size_t(X - Window.X0);
}

TReferencePicture ReferenceIdenticon(int Width, int Height, std::int32_t Value,
                                     const TPixelWindow& Window) {
  assert(Window.X0 >= 0 && Window.Y0 >= 0 && Window.X1 <= Width && Window.Y1 <= Height);
  assert(Window.Width() >= 0 && Window.Height() >= 0);
  const TIdenticonDesign Design = DecodeIdenticon(Value);
  const std::size_t Count = std::size_t(Window.Width()) * std::size_t(Window.Height());
  TReferencePicture Picture{Window, std::vector<TColor32>(Count, Design.Background),
                            std::vector<bool>(Count, true)};
  const TIdentIcon32 Icon;
  for (const TIdenticonPatch& Patch : Design.Patches) {
    const std::vector<double> Coverage =
        PixelCoverage(Icon.PatchPolygons(Width, Height, Patch.ShapeIndex, float(Patch.X),
                                         float(Patch.Y), Patch.Turn, Patch.Invert),
                      Window);
    for (std::size_t I = 0; I < Count; ++I) {
      double C = Coverage[I];
      // Whole multiples of the pixel area leave no rounding latitude; the tiny error
      // of the clipping arithmetic must not push them across a fixed-point step.
      if (std::abs(C - std::round(C)) < 1e-9)
        C = std::round(C);
      else
        Picture.Exact[I] = false;
      Picture.Pixels[I] = ReferenceBlend(Design.Foreground, ReferenceAlpha(C), Picture.Pixels[I]);
    }
  }
  return Picture;
}

TReferencePicture ReferenceIdenticon(int Width, int Height, std::int32_t Value) {
  return ReferenceIdenticon(Width, Height, Value, TPixelWindow{0, 0, Width, Height});
}

}  // namespace quiltmark
