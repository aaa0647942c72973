#include "identicon_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "identicon.h"

namespace quiltmark {

namespace {

// Path data written with the fewest separators: a number needs a space before it only
// where it would otherwise run into the number before it (a minus sign separates).
class TPathData {
public:
  // Command is written only when it differs from the last one (SVG repeats a command
  // for further numbers; after a moveto the repeated command is a lineto).
  void Command(char Letter) {
    if (Letter == FRepeats)
      return;
    FText += Letter;
    FRepeats = Letter == 'M' ? 'L' : Letter == 'm' ? 'l' : Letter;
    FAfterNumber = false;
  }
  void Number(std::int64_t Value) {
    if (FAfterNumber && Value >= 0)
      FText += ' ';
    FText += std::to_string(Value);
    FAfterNumber = true;
  }
  const std::string& Text() const { return FText; }

private:
  std::string FText;
  char FRepeats = 0;
  bool FAfterNumber = false;
};

struct TPoint {
  std::int64_t X, Y;
};

// Of two ways to write the next step, the shorter (the first on a tie).
template <class TWrite1, class TWrite2>
void Shorter(TPathData& Data, TWrite1 First, TWrite2 Second) {
  TPathData A = Data, B = Data;
  First(A);
  Second(B);
  Data = B.Text().size() < A.Text().size() ? B : A;
}

// One polygon: a moveto (absolute, or relative to At, the current point), a line to
// each further corner, absolute or relative, horizontal or vertical where it can be. No
// close: a fill closes every subpath itself, and the current point stays at the last
// corner.
void AppendPolygon(TPathData& Data, const std::vector<TPoint>& Polygon, TPoint& At, bool First) {
  auto Move = [](char Letter, std::int64_t X, std::int64_t Y) {
    return [=](TPathData& D) {
      D.Command(Letter);
      D.Number(X);
      D.Number(Y);
    };
  };
  auto One = [](char Letter, std::int64_t V) {
    return [=](TPathData& D) {
      D.Command(Letter);
      D.Number(V);
    };
  };
  const TPoint From = Polygon[0];
  if (First)
    Move('M', From.X, From.Y)(Data);
  else
    Shorter(Data, Move('M', From.X, From.Y), Move('m', From.X - At.X, From.Y - At.Y));
  At = From;
  for (std::size_t I = 1; I < Polygon.size(); ++I) {
    const TPoint To = Polygon[I];
    if (To.Y == At.Y)
      Shorter(Data, One('H', To.X), One('h', To.X - At.X));
    else if (To.X == At.X)
      Shorter(Data, One('V', To.Y), One('v', To.Y - At.Y));
    else
      Shorter(Data, Move('L', To.X, To.Y), Move('l', To.X - At.X, To.Y - At.Y));
    At = To;
  }
}

void AppendColour(std::string& Svg, TColor32 Colour) {
  constexpr char Hex[] = "0123456789abcdef";
  Svg += '#';
  for (const std::uint8_t Channel :
       {RedComponent(Colour), GreenComponent(Colour), BlueComponent(Colour)}) {
    Svg += Hex[Channel >> 4];
    Svg += Hex[Channel & 15];
  }
}

// The renderer draws a patch on its cell grown by half a pixel on every side, a square of
// side Size / 3 + 1, and the corners of the figures lie on quarters of that square: each
// coordinate is the cell's edge (Cell thirds of Size) less half a pixel plus K quarters
// of the side. In twelfths of a pixel from half a pixel before the picture that is
// 4 Cell Size + K (Size + 3), a whole number; K is read from the renderer's float, so the
// number is exact.
std::int64_t Twelfths(float Coordinate, int Cell, int Size) {
  const double CellEdge = 4.0 * Cell * Size, Quarter = Size + 3.0;
  const double K = std::round((12.0 * (double(Coordinate) + 0.5) - CellEdge) / Quarter);
  return std::int64_t(CellEdge + K * Quarter);
}

// Twice the signed area of a polygon, positive when its corners run one way round (in
// floating point: the products of the coordinates of a huge picture overflow 64 bits).
double TwiceArea(const std::vector<TPoint>& Polygon) {
  double Sum = 0;
  for (std::size_t I = 0; I < Polygon.size(); ++I) {
    const TPoint A = Polygon[I], B = Polygon[(I + 1) % Polygon.size()];
    Sum += double(A.X) * double(B.Y) - double(B.X) * double(A.Y);
  }
  return Sum;
}

// The shortest text of a whole number at least Least: "4e3" for 3078.
std::string NumberAtLeast(std::int64_t Least) {
  const std::string Plain = std::to_string(Least);
  std::int64_t Power = 10;
  for (int Exponent = 1; Exponent < 18; ++Exponent, Power *= 10)
    for (int Lead = 1; Lead <= 9; ++Lead)
      if (Lead * Power >= Least) {
        const std::string Short = std::to_string(Lead) + "e" + std::to_string(Exponent);
        return Short.size() < Plain.size() ? Short : Plain;
      }
  return Plain;
}

}  // namespace

std::string IdenticonSvg(std::int32_t Value, int Size) {
  if (Size < 0)
    throw std::invalid_argument("The picture size must not be negative");
  const TIdenticonDesign Design = DecodeIdenticon(Value);
  const TIdentIcon32 Icon;
  const std::string Side = std::to_string(Size), Box = std::to_string(12 * std::int64_t(Size));
  std::string Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Side + "\" height=\"" +
                    Side + "\" viewBox=\"6 6 " + Box + " " + Box + "\" fill=\"";
  AppendColour(Svg, Design.Foreground);
  Svg += "\"><path fill=\"";
  AppendColour(Svg, Design.Background);
  // The background: a square from the origin past the picture's far edge.
  const std::string Far = NumberAtLeast(12 * std::int64_t(Size) + 6);
  Svg += "\" d=\"M0 0h" + Far + "v" + Far + "H0\"/>";

  // Each patch is a path of its own, filled on its own as the renderer fills it: two
  // patches in one path would not always draw the same pixels (neighbours overlap by a
  // pixel, and librsvg's rasteriser gives a row slightly different coverage when it
  // fills the edges of two patches far apart together). A browser's rasteriser (Skia)
  // too draws a pixel where edges meet, or leave the picture, a little differently when
  // the edges come in another order or another fill rule, so the polygons keep the
  // renderer's order and first corners. They are filled with the non-zero rule, which
  // needs no attribute: every figure covers the same under it as under even-odd once a
  // patch's further polygons (holes, and pieces that touch the first) run the other way
  // round from its first, and then Skia draws the pixels where they meet as under
  // even-odd.
  for (const TIdenticonPatch& Patch : Design.Patches) {
    TPathData Data;
    TPoint At{};
    bool FirstRunsPositive = false;
    for (const TArrayOfFloatPoint& Polygon :
         Icon.PatchPolygons(Size, Size, Patch.ShapeIndex, float(Patch.X), float(Patch.Y),
                            Patch.Turn, Patch.Invert)) {
      if (Polygon.size() < 3)  // a polygon of fewer corners encloses nothing
        continue;
      std::vector<TPoint> Points;
      for (const TFloatPoint& Point : Polygon)
        Points.push_back({Twelfths(Point.X, Patch.X, Size), Twelfths(Point.Y, Patch.Y, Size)});
      const bool RunsPositive = TwiceArea(Points) > 0;
      if (Data.Text().empty())
        FirstRunsPositive = RunsPositive;
      else if (RunsPositive == FirstRunsPositive)
        std::reverse(Points.begin() + 1, Points.end());  // from the same first corner
      AppendPolygon(Data, Points, At, Data.Text().empty());
    }
    if (!Data.Text().empty())
      Svg += "<path d=\"" + Data.Text() + "\"/>";
  }
  Svg += "</svg>\n";
  return Svg;
}

}  // namespace quiltmark
