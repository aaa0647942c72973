#include "identicon_svg.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "identicon.h"

namespace quiltmark {

namespace {

// A coordinate in thousandths of a pixel, with the fewest decimals that keep it within
// 1/200 pixel of the renderer's (so two always do, a level's worth of coverage at most)
// and on the same side of every fifteenth-pixel row that cairo, and so librsvg, samples
// at (i + 0.5) / 15: a sixth of a pixel, where many edges lie, is on such a row, and
// rounding across it moves a fifteenth of the pixel's coverage. Such a coordinate takes
// three decimals.
std::int64_t Thousandths(float Coordinate) {
  constexpr double Tolerance = 1.0 / 2000;
  const double V = double(Coordinate);
  auto Row = [](double X) { return std::floor(X * 15 - 0.5); };
  for (const double Step : {1.0, 0.1, 0.01, 0.001}) {
    const double Down = std::floor(V / Step) * Step, Up = std::ceil(V / Step) * Step;
    const bool UpFirst = Up - V < V - Down;
    for (const double Rounded : {UpFirst ? Up : Down, UpFirst ? Down : Up})
      if (std::fabs(Rounded - V) <= Tolerance && Row(Rounded) == Row(V))
        return std::llround(Rounded * 1000);
  }
  return std::llround(V * 1000);
}

// Thousandths as the shortest SVG number: "3", "-.5", "12.25".
std::string NumberText(std::int64_t Thousandths) {
  std::string Text = Thousandths < 0 ? "-" : "";
  const std::uint64_t Magnitude =
      Thousandths < 0 ? 0 - std::uint64_t(Thousandths) : std::uint64_t(Thousandths);
  if (Magnitude >= 1000 || Magnitude == 0)
    Text += std::to_string(Magnitude / 1000);
  std::uint64_t Fraction = Magnitude % 1000;
  if (Fraction != 0) {
    Text += '.';
    for (std::uint64_t Unit = 100; Fraction != 0; Unit /= 10) {
      Text += char('0' + Fraction / Unit);
      Fraction %= Unit;
    }
  }
  return Text;
}

// Path data written with the fewest separators: a number needs a space before it only
// where it would otherwise run into the number before it.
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
  void Number(std::int64_t Thousandths) {
    const std::string Text = NumberText(Thousandths);
    const bool RunsOn = Text[0] == '-' || (Text[0] == '.' && FLastHadDot);
    if (FAfterNumber && !RunsOn)
      FText += ' ';
    FText += Text;
    FAfterNumber = true;
    FLastHadDot = Text.find('.') != std::string::npos;
  }
  const std::string& Text() const { return FText; }

private:
  std::string FText;
  char FRepeats = 0;
  bool FAfterNumber = false, FLastHadDot = false;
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

// One polygon: a moveto, a line to each further corner, absolute or relative, horizontal
// or vertical where it can be, and a close. From is where the last polygon began.
void AppendPolygon(TPathData& Data, const TArrayOfFloatPoint& Polygon, TPoint& From, bool First) {
  TPoint At = {Thousandths(Polygon[0].X), Thousandths(Polygon[0].Y)};
  auto Move = [](char Letter, std::int64_t X, std::int64_t Y) {
    return [=](TPathData& D) {
      D.Command(Letter);
      D.Number(X);
      D.Number(Y);
    };
  };
  if (First)
    Move('M', At.X, At.Y)(Data);
  else
    Shorter(Data, Move('M', At.X, At.Y), Move('m', At.X - From.X, At.Y - From.Y));
  From = At;
  for (std::size_t I = 1; I < Polygon.size(); ++I) {
    const TPoint To = {Thousandths(Polygon[I].X), Thousandths(Polygon[I].Y)};
    auto One = [](char Letter, std::int64_t V) {
      return [=](TPathData& D) {
        D.Command(Letter);
        D.Number(V);
      };
    };
    if (To.Y == At.Y)
      Shorter(Data, One('H', To.X), One('h', To.X - At.X));
    else if (To.X == At.X)
      Shorter(Data, One('V', To.Y), One('v', To.Y - At.Y));
    else
      Shorter(Data, Move('L', To.X, To.Y), Move('l', To.X - At.X, To.Y - At.Y));
    At = To;
  }
  Data.Command('z');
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

}  // namespace

std::string IdenticonSvg(std::int32_t Value, int Size) {
  if (Size < 0)
    throw std::invalid_argument("The picture size must not be negative");
  const TIdenticonDesign Design = DecodeIdenticon(Value);
  const TIdentIcon32 Icon;
  const std::string Side = std::to_string(Size);
  std::string Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Side + "\" height=\"" +
                    Side + "\" viewBox=\"0 0 " + Side + " " + Side + "\"><rect width=\"" + Side +
                    "\" height=\"" + Side + "\" fill=\"";
  AppendColour(Svg, Design.Background);
  Svg += "\"/><g fill=\"";
  AppendColour(Svg, Design.Foreground);
  Svg += "\" fill-rule=\"evenodd\">";
  for (const TIdenticonPatch& Patch : Design.Patches) {
    TPathData Data;
    TPoint From{};
    for (const TArrayOfFloatPoint& Polygon :
         Icon.PatchPolygons(Size, Size, Patch.ShapeIndex, float(Patch.X), float(Patch.Y),
                            Patch.Turn, Patch.Invert))
      if (Polygon.size() >= 3)  // a polygon of fewer corners encloses nothing
        AppendPolygon(Data, Polygon, From, Data.Text().empty());
    if (!Data.Text().empty())
      Svg += "<path d=\"" + Data.Text() + "\"/>";
  }
  Svg += "</g></svg>\n";
  return Svg;
}

}  // namespace quiltmark
