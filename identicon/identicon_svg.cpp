#include "identicon_svg.h"

#include <stdexcept>

#include "float_text.h"
#include "identicon.h"

namespace quiltmark {

namespace {

void AppendColour(std::string& Svg, TColor32 Colour) {
  constexpr char Hex[] = "0123456789abcdef";
  Svg += '#';
  for (const std::uint8_t Channel :
       {RedComponent(Colour), GreenComponent(Colour), BlueComponent(Colour)}) {
    Svg += Hex[Channel >> 4];
    Svg += Hex[Channel & 15];
  }
}

void AppendPath(std::string& Svg, const TArrayOfArrayOfFloatPoint& Polygons, TColor32 Colour) {
  std::string Data;
  for (const TArrayOfFloatPoint& Polygon : Polygons) {
    if (Polygon.size() < 3)  // encloses nothing
      continue;
    for (std::size_t I = 0; I < Polygon.size(); ++I) {
      Data += I == 0 ? (Data.empty() ? "M " : " M ") : " L ";
      AppendShortest(Data, Polygon[I].X);
      Data += ' ';
      AppendShortest(Data, Polygon[I].Y);
    }
    Data += " Z";
  }
  if (Data.empty())
    return;
  Svg += "<path fill=\"";
  AppendColour(Svg, Colour);
  Svg += "\" fill-rule=\"evenodd\" d=\"" + Data + "\"/>\n";
}

}  // namespace

std::string IdenticonSvg(std::int32_t Value, int Size) {
  if (Size < 0)
    throw std::invalid_argument("The picture size must not be negative");
  const TIdenticonDesign Design = DecodeIdenticon(Value);
  const TIdentIcon32 Icon;
  const std::string Side = std::to_string(Size);
  std::string Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Side + "\" height=\"" +
                    Side + "\" viewBox=\"0 0 " + Side + " " + Side + "\">\n";
  Svg += "<rect width=\"" + Side + "\" height=\"" + Side + "\" fill=\"";
  AppendColour(Svg, Design.Background);
  Svg += "\"/>\n";
  for (const TIdenticonPatch& Patch : Design.Patches)
    AppendPath(Svg,
               Icon.PatchPolygons(Size, Size, Patch.ShapeIndex, float(Patch.X), float(Patch.Y),
                                  Patch.Turn, Patch.Invert),
               Design.Foreground);
  Svg += "</svg>\n";
  return Svg;
}

}  // namespace quiltmark
