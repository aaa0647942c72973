#include "identicon_svg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "identicon.h"

namespace quiltmark {

namespace {

// Number (finite, not 0) rounded to Precision significant
// digits, "d.ddde+XX", by the C library's correctly rounded conversion.
std::string_view Rounded(char (&Buffer)[32], float Number, int Precision) {
  const int Length = std::snprintf(Buffer, sizeof Buffer, "%.*e", Precision - 1, double(Number));
  return std::string_view(Buffer, std::size_t(Length));
}

bool ReadsBack(const std::string& Text, float Number) {
  return std::strtof(Text.c_str(), nullptr) == Number;
}

// The decimal of Precision digits that reads back as Number, or "" if none does. The
// nearest one is tried first; near a power of two the range that reads back is lopsided,
// so the next one on the far side of Number may read back where the nearest does not.
std::string DecimalThatReadsBack(float Number, int Precision) {
  char Buffer[32];
  const std::string_view Nearest = Rounded(Buffer, Number, Precision);
  if (ReadsBack(std::string(Nearest), Number))
    return std::string(Nearest);
  // Split "-d.ddde+XX" into its digits as one integer and its exponent.
  const bool Negative = Nearest[0] == '-';
  const std::size_t E = Nearest.find('e');
  std::uint64_t Digits = 0;
  for (std::size_t I = Negative; I < E; ++I)
    if (Nearest[I] != '.')
      Digits = Digits * 10 + std::uint64_t(Nearest[I] - '0');
  const int Exponent = std::atoi(Nearest.data() + E + 1) - (Precision - 1);
  const std::uint64_t Lowest = std::uint64_t(std::pow(10, Precision - 1));
  for (const int Step : {-1, 1}) {
    std::uint64_t Neighbour = Digits + std::uint64_t(std::int64_t(Step));
    int NeighbourExponent = Exponent;
    if (Neighbour < Lowest) {  // 1.00e5 - 1 unit is 9.99e4
      Neighbour = Lowest * 10 - 1;
      --NeighbourExponent;
    }
    std::string Text = Negative ? "-" : "";
    Text += std::to_string(Neighbour);
    Text += 'e';
    Text += std::to_string(NeighbourExponent);
    if (ReadsBack(Text, Number)) {
      const int Length = std::snprintf(Buffer, sizeof Buffer, "%.*e", Precision - 1,
                                       std::strtod(Text.c_str(), nullptr));
      return std::string(Buffer, std::size_t(Length));
    }
  }
  return {};
}

// Number as std::to_chars writes a float: the fewest significant digits that read back
// as the same float (of those, the nearest, ties to even), in fixed or scientific
// notation, whichever is shorter (fixed on a tie). std::to_chars itself is not in every
// standard library.
void AppendNumber(std::string& Svg, float Number) {
  if (Number == 0 || !std::isfinite(Number)) {
    Svg += Number == 0 ? "0" : std::isnan(Number) ? "nan" : Number < 0 ? "-inf" : "inf";
    return;  // no "-0"
  }
  // Reading back is monotonic in the number of digits: find the fewest by halving.
  int Low = 1, High = 9;  // nine digits always read back
  std::string Best = DecimalThatReadsBack(Number, High);
  while (Low < High) {
    const int Middle = (Low + High) / 2;
    std::string Found = DecimalThatReadsBack(Number, Middle);
    if (Found.empty()) {
      Low = Middle + 1;
    } else {
      High = Middle;
      Best = std::move(Found);
    }
  }
  // Best is "-d.ddde+XX": its digits without trailing zeros and its exponent.
  const bool Negative = Best[0] == '-';
  const std::size_t E = Best.find('e');
  std::string Digits;
  for (std::size_t I = Negative; I < E; ++I)
    if (Best[I] != '.')
      Digits += Best[I];
  while (Digits.size() > 1 && Digits.back() == '0')
    Digits.pop_back();
  const int Exponent = std::atoi(Best.c_str() + E + 1);
  const int Count = int(Digits.size());

  std::string Scientific(1, Digits[0]);
  if (Count > 1) {
    Scientific += '.';
    Scientific.append(Digits, 1);
  }
  Scientific += Exponent < 0 ? "e-" : "e+";
  const int Magnitude = Exponent < 0 ? -Exponent : Exponent;
  if (Magnitude < 10)
    Scientific += '0';
  Scientific += std::to_string(Magnitude);
  std::string Fixed;
  if (Exponent >= Count - 1) {  // a whole number: std::to_chars writes its exact digits
    Fixed = Exponent < 19 ? std::to_string(std::uint64_t(std::fabs(double(Number)))) : Scientific;
  } else if (Exponent >= 0) {
    Fixed.append(Digits, 0, std::size_t(Exponent) + 1);
    Fixed += '.';
    Fixed.append(Digits, std::size_t(Exponent) + 1);
  } else {
    Fixed = "0.";
    Fixed.append(std::size_t(-Exponent - 1), '0');
    Fixed += Digits;
  }
  if (Negative)
    Svg += '-';
  Svg += Fixed.size() <= Scientific.size() ? Fixed : Scientific;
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

void AppendPath(std::string& Svg, const TArrayOfArrayOfFloatPoint& Polygons, TColor32 Colour) {
  std::string Data;
  for (const TArrayOfFloatPoint& Polygon : Polygons) {
    if (Polygon.size() < 3)  // encloses nothing
      continue;
    for (std::size_t I = 0; I < Polygon.size(); ++I) {
      Data += I == 0 ? (Data.empty() ? "M " : " M ") : " L ";
      AppendNumber(Data, Polygon[I].X);
      Data += ' ';
      AppendNumber(Data, Polygon[I].Y);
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
