#include "identicon_svg.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "identicon.h"
#include "replacing_file.h"
#include "test_folder.h"

namespace quiltmark {

namespace {

// What a reader of the SVG finds in it.
struct TParsedSvg {
  std::map<std::string, std::string> Root;  // attributes of <svg>
  std::string BackgroundFill;               // the first path's
  TArrayOfArrayOfFloatPoint Background;
  std::vector<TArrayOfArrayOfFloatPoint> Paths;  // the others, in document order
  std::vector<std::string> Order;                // element names in document order
  std::string Numbers;  // every number of the path data, each followed by a space
};

// Reads path data of the commands M, L, H, V and Z in either case, numbers in any
// SVG form ("-.5.25" is two numbers, "4e3" one), commands repeated by their numbers;
// adds the text of each number to Numbers.
TArrayOfArrayOfFloatPoint ReadPathData(const std::string& Data, std::string& Numbers) {
  TArrayOfArrayOfFloatPoint Polygons;
  std::size_t At = 0;
  auto NextNumber = [&] {
    while (At < Data.size() && (Data[At] == ' ' || Data[At] == ','))
      ++At;
    std::size_t End = At + (Data[At] == '-');
    bool Dot = false;
    while (End < Data.size() && (std::isdigit(Data[End]) || (Data[End] == '.' && !Dot))) {
      Dot = Dot || Data[End] == '.';
      ++End;
    }
    if (End < Data.size() && (Data[End] == 'e' || Data[End] == 'E')) {  // an exponent
      End += 1 + (Data[End + 1] == '-' || Data[End + 1] == '+');
      while (End < Data.size() && std::isdigit(Data[End]))
        ++End;
    }
    Numbers += Data.substr(At, End - At) + ' ';
    const float Number = std::stof(Data.substr(At, End - At));
    At = End;
    return Number;
  };
  auto NumberFollows = [&] {
    while (At < Data.size() && Data[At] == ' ')
      ++At;
    return At < Data.size() && (std::isdigit(Data[At]) || Data[At] == '-' || Data[At] == '.');
  };
  TFloatPoint Current{0, 0}, Start{0, 0};
  char Command = 0;
  while (At < Data.size()) {
    if (!NumberFollows()) {
      Command = Data[At++];
      if (Command == 'z' || Command == 'Z') {
        Current = Start;
        continue;
      }
    }
    const bool Relative = std::islower(Command);
    const TFloatPoint Base = Relative ? Current : TFloatPoint{0, 0};
    switch (std::toupper(Command)) {
      case 'M':
        Current = {Base.X + NextNumber(), 0};
        Current.Y = Base.Y + NextNumber();
        Start = Current;
        Polygons.push_back({Current});
        Command = Relative ? 'l' : 'L';
        continue;
      case 'L':
        Current.X = Base.X + NextNumber();
        Current.Y = Base.Y + NextNumber();
        break;
      case 'H':
        Current.X = Base.X + NextNumber();
        break;
      case 'V':
        Current.Y = Base.Y + NextNumber();
        break;
      default:
        ADD_FAILURE() << "unexpected command " << Command << " in " << Data;
        return Polygons;
    }
    Polygons.back().push_back(Current);
  }
  return Polygons;
}

TParsedSvg ParseSvg(const std::string& Svg) {
  TParsedSvg Parsed;
  QXmlStreamReader Reader(QByteArray::fromStdString(Svg));
  while (!Reader.atEnd()) {
    if (Reader.readNext() != QXmlStreamReader::StartElement)
      continue;
    const std::string Name = Reader.name().toString().toStdString();
    Parsed.Order.push_back(Name);
    const QXmlStreamAttributes A = Reader.attributes();
    auto Value = [&](const char* Key) { return A.value(Key).toString().toStdString(); };
    if (Name == "svg") {
      for (const QXmlStreamAttribute& Attribute : A)
        Parsed.Root[Attribute.qualifiedName().toString().toStdString()] =
            Attribute.value().toString().toStdString();
      Parsed.Root["namespace"] = Reader.namespaceUri().toString().toStdString();
    } else if (Name == "path" && Parsed.Order.size() == 2) {
      EXPECT_EQ(A.size(), 2) << "the background's path holds its colour and its data";
      Parsed.BackgroundFill = Value("fill");
      Parsed.Background = ReadPathData(Value("d"), Parsed.Numbers);
    } else if (Name == "path") {
      EXPECT_EQ(A.size(), 1) << "a patch's path holds nothing but its data";
      Parsed.Paths.push_back(ReadPathData(Value("d"), Parsed.Numbers));
    }
  }
  EXPECT_FALSE(Reader.hasError()) << Reader.errorString().toStdString();
  return Parsed;
}

std::string Hex(TColor32 Colour) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%06x", unsigned(Colour & 0xFFFFFF));
  return Text;
}

// The patches of the design that draw something, as the raster renderer places them.
std::vector<TArrayOfArrayOfFloatPoint> PatchesToDraw(std::int32_t Value, int Size) {
  std::vector<TArrayOfArrayOfFloatPoint> Patches;
  const TIdentIcon32 Icon;
  for (const TIdenticonPatch& P : DecodeIdenticon(Value).Patches) {
    TArrayOfArrayOfFloatPoint Polygons =
        Icon.PatchPolygons(Size, Size, P.ShapeIndex, float(P.X), float(P.Y), P.Turn, P.Invert);
    std::erase_if(Polygons, [](const TArrayOfFloatPoint& Polygon) { return Polygon.size() < 3; });
    if (!Polygons.empty())
      Patches.push_back(std::move(Polygons));
  }
  return Patches;
}

// Values with every kind of patch: whole cells, nothing drawn (16516), inverted
// small diamonds (-1), corner triangles (8), an inverted empty centre (8196) and
// values from names.
const std::int32_t Values[] = {0, 16516, -1, 2147483647, 8, 8196, 1361583753, -98765432};

}  // namespace

// Polygon Got, in the picture's pixels, is Want from the same first corner, its
// corners in the same order or the other way round, each within Tolerance.
bool SamePolygon(const TArrayOfFloatPoint& Got, const TArrayOfFloatPoint& Want, float Tolerance) {
  if (Got.size() != Want.size())
    return false;
  for (const bool Reversed : {false, true}) {
    bool Same = true;
    for (std::size_t K = 0; K < Want.size() && Same; ++K) {
      const TFloatPoint G = Got[K], W = Want[Reversed && K > 0 ? Want.size() - K : K];
      Same = std::fabs(G.X - W.X) <= Tolerance && std::fabs(G.Y - W.Y) <= Tolerance;
    }
    if (Same)
      return true;
  }
  return false;
}

TEST(IdenticonSvg, HoldsTheBackgroundAndEachDrawnPatchAsAPathInTwelfthsOfAPixel) {
  for (const std::int32_t Value : Values) {
    for (const int Size : {256, 64, 30, 1}) {
      SCOPED_TRACE("value " + std::to_string(Value) + ", size " + std::to_string(Size));
      const TParsedSvg Svg = ParseSvg(IdenticonSvg(Value, Size));
      const TIdenticonDesign Design = DecodeIdenticon(Value);
      const std::string Side = std::to_string(Size), Box = std::to_string(12 * Size);
      EXPECT_EQ(Svg.Root.at("namespace"), "http://www.w3.org/2000/svg");
      EXPECT_EQ(Svg.Root.at("width"), Side);
      EXPECT_EQ(Svg.Root.at("height"), Side);
      // Twelfths of a pixel from half a pixel before the picture, where the patches of
      // the first row and column begin.
      EXPECT_EQ(Svg.Root.at("viewBox"), "6 6 " + Box + " " + Box);
      EXPECT_EQ(Svg.Root.at("fill"), Hex(Design.Foreground));
      EXPECT_EQ(Svg.Root.count("fill-rule"), 0u) << "the patches fill alike under either rule";
      EXPECT_EQ(Svg.Numbers.find('.'), std::string::npos) << "every number is whole";
      ASSERT_GE(Svg.Order.size(), 2u);
      EXPECT_EQ(Svg.Order[1], "path");  // the background lies under every patch
      EXPECT_EQ(Svg.BackgroundFill, Hex(Design.Background));
      ASSERT_EQ(Svg.Background.size(), 1u);
      const float Far = Svg.Background[0][2].X;  // a square over the view box
      EXPECT_TRUE(SamePolygon(Svg.Background[0], {{0, 0}, {Far, 0}, {Far, Far}, {0, Far}}, 0));
      EXPECT_GE(Far, 6 + 12.0f * float(Size));

      const std::vector<TArrayOfArrayOfFloatPoint> Expected = PatchesToDraw(Value, Size);
      ASSERT_EQ(Svg.Paths.size(), Expected.size());
      for (std::size_t I = 0; I < Expected.size(); ++I) {
        ASSERT_EQ(Svg.Paths[I].size(), Expected[I].size()) << "patch " << I;
        for (std::size_t P = 0; P < Expected[I].size(); ++P) {
          TArrayOfFloatPoint InPixels;
          for (const TFloatPoint Point : Svg.Paths[I][P])
            InPixels.push_back({Point.X / 12 - 0.5f, Point.Y / 12 - 0.5f});
          // The renderer's corners, whole twelfths but for its float's rounding, from its
          // first corner (a browser draws a pixel where edges meet a little differently
          // when they come in another order).
          EXPECT_TRUE(SamePolygon(InPixels, Expected[I][P], 1e-3f))
              << "patch " << I << ", polygon " << P;
        }
      }
    }
  }
  EXPECT_EQ(ParseSvg(IdenticonSvg(0, 256)).Paths.size(), 9u);
  EXPECT_EQ(ParseSvg(IdenticonSvg(16516, 256)).Paths.size(), 0u);
}

// The patches go without a fill rule: each covers the same points under the non-zero
// rule as under the even-odd rule that the renderer fills with, for every figure,
// whole and inverted, in every turn. Sample points lie off every line through whole
// twelfths at the figures' slopes (0, 1/2, 1, 2, upright), so no edge passes through one.
TEST(IdenticonSvg, EveryPatchFillsAlikeUnderTheNonZeroAndEvenOddRules) {
  for (std::int32_t Figure = 0; Figure < 16; ++Figure) {
    for (const std::int32_t Invert : {0, 1}) {
      // The figure at the corners and the sides, each turned four ways round.
      const std::int32_t Value =
          Figure << 3 | Invert << 7 | Figure << 10 | Invert << 14 | (Figure & 3) | Invert << 2;
      SCOPED_TRACE("value " + std::to_string(Value));
      const TParsedSvg Svg = ParseSvg(IdenticonSvg(Value, 64));
      for (const TArrayOfArrayOfFloatPoint& Patch : Svg.Paths) {
        for (int Sy = 0; Sy < 780; Sy += 5) {
          for (int Sx = 0; Sx < 780; Sx += 5) {
            const double X = Sx + 0.37, Y = Sy + 0.61;
            int Winding = 0;
            for (const TArrayOfFloatPoint& Polygon : Patch) {
              for (std::size_t K = 0; K < Polygon.size(); ++K) {
                const TFloatPoint A = Polygon[K], B = Polygon[(K + 1) % Polygon.size()];
                const double Side = (B.X - A.X) * (Y - A.Y) - (X - A.X) * (B.Y - A.Y);
                if (A.Y <= Y && Y < B.Y && Side > 0)
                  ++Winding;
                else if (B.Y <= Y && Y < A.Y && Side < 0)
                  --Winding;
              }
            }
            ASSERT_EQ(Winding != 0, Winding % 2 != 0) << "at (" << X << ", " << Y << ")";
          }
        }
      }
    }
  }
}

TEST(IdenticonSvg, AnEmptyPictureIsValidAndANegativeSizeIsRefused) {
  const TParsedSvg Svg = ParseSvg(IdenticonSvg(0, 0));
  EXPECT_EQ(Svg.Root.at("viewBox"), "6 6 0 0");
  EXPECT_THROW(IdenticonSvg(0, -1), std::invalid_argument);
}

namespace {

// The picture as librsvg draws it at Size x Size.
QImage RenderedByLibrsvg(const TTestFolder& Folder, const std::string& Svg, int Size) {
  ReplaceFileWith(Folder / "picture.svg", Svg);
  const std::string Command = std::string(QUILTMARK_RSVG_CONVERT) + " -w " + std::to_string(Size) +
                              " -h " + std::to_string(Size) + " '" + (Folder / "picture.svg") +
                              "' -o '" + (Folder / "picture.png") + "'";
  EXPECT_EQ(std::system(Command.c_str()), 0) << Command;
  return QImage(QString::fromStdString(Folder / "picture.png"))
      .convertToFormat(QImage::Format_ARGB32);
}

// The plain form of the same drawing: every patch its own path with its own fill, each
// coordinate the renderer's float in full, absolute commands only.
std::string PlainSvg(std::int32_t Value, int Size) {
  const TIdenticonDesign Design = DecodeIdenticon(Value);
  const std::string Side = std::to_string(Size);
  std::string Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Side + "\" height=\"" +
                    Side + "\" viewBox=\"0 0 " + Side + " " + Side + "\">\n<rect width=\"" + Side +
                    "\" height=\"" + Side + "\" fill=\"" + Hex(Design.Background) + "\"/>\n";
  for (const TArrayOfArrayOfFloatPoint& Patch : PatchesToDraw(Value, Size)) {
    Svg += "<path fill=\"" + Hex(Design.Foreground) + "\" fill-rule=\"evenodd\" d=\"";
    for (const TArrayOfFloatPoint& Polygon : Patch) {
      for (std::size_t I = 0; I < Polygon.size(); ++I) {
        char Step[64];
        std::snprintf(Step, sizeof Step, "%s %.9g %.9g ", I == 0 ? "M" : "L", double(Polygon[I].X),
                      double(Polygon[I].Y));
        Svg += Step;
      }
      Svg += "Z ";
    }
    Svg += "\"/>\n";
  }
  return Svg + "</svg>\n";
}

// Two drawings of one picture by librsvg agree: every channel of every pixel within 2
// levels, and within half a level on average.
void ExpectDrawnAlike(const TTestFolder& Folder, const std::string& Svg, const std::string& Other,
                      int Size) {
  const QImage Drawn = RenderedByLibrsvg(Folder, Svg, Size);
  const QImage OtherDrawn = RenderedByLibrsvg(Folder, Other, Size);
  ASSERT_EQ(Drawn.size(), OtherDrawn.size());
  double Sum = 0;
  for (int Y = 0; Y < Size; ++Y) {
    for (int X = 0; X < Size; ++X) {
      for (const int Shift : {0, 8, 16}) {
        const int Difference = std::abs(int(Drawn.pixel(X, Y) >> Shift & 255) -
                                        int(OtherDrawn.pixel(X, Y) >> Shift & 255));
        ASSERT_LE(Difference, 2) << "at (" << X << ", " << Y << ")";
        Sum += Difference;
      }
    }
  }
  EXPECT_LE(Sum / (3.0 * Size * Size), 0.5);
}

}  // namespace

// The whole twelfths and short commands draw what the plain form draws.
TEST(IdenticonSvg, RenderedByLibrsvgLikeThePlainForm) {
  if (std::string(QUILTMARK_RSVG_CONVERT).empty())
    GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin)";
  TTestFolder Folder;
  for (const std::int32_t Value : Values) {
    for (const int Size : {64, 256, 30}) {
      SCOPED_TRACE("value " + std::to_string(Value) + ", size " + std::to_string(Size));
      ExpectDrawnAlike(Folder, IdenticonSvg(Value, Size), PlainSvg(Value, Size), Size);
    }
  }
}

// And what the pictures in pixel units with decimals drew, which pages already show.
TEST(IdenticonSvg, RenderedByLibrsvgLikeTheDecimalForm) {
  if (std::string(QUILTMARK_RSVG_CONVERT).empty())
    GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin)";
  struct TDecimalSvg {
    std::int32_t Value;
    int Size;
    const char* Svg;
  };
  const TDecimalSvg DecimalSvgs[] = {
#include "decimal_svgs.inc"
  };
  TTestFolder Folder;
  for (const TDecimalSvg& Decimal : DecimalSvgs) {
    SCOPED_TRACE("value " + std::to_string(Decimal.Value) + ", size " +
                 std::to_string(Decimal.Size));
    ExpectDrawnAlike(Folder, IdenticonSvg(Decimal.Value, Decimal.Size), Decimal.Svg, Decimal.Size);
  }
}

// A real SVG renderer draws what the raster renderer draws: exactly the same colours
// away from the edges, and small differences along them, where the two anti-alias
// differently (the raster renderer applies a gamma curve to the coverage).
TEST(IdenticonSvg, RenderedByLibrsvgLooksLikeTheRasterPicture) {
  if (std::string(QUILTMARK_RSVG_CONVERT).empty())
    GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin)";
  TTestFolder Folder;
  for (const std::int32_t Value : Values) {
    for (const int Size : {256, 30}) {
      SCOPED_TRACE("value " + std::to_string(Value) + ", size " + std::to_string(Size));
      const QImage Rendered = RenderedByLibrsvg(Folder, IdenticonSvg(Value, Size), Size);
      ASSERT_EQ(Rendered.width(), Size);
      ASSERT_EQ(Rendered.height(), Size);
      TBitmap32 Raster;
      Raster.SetSize(Size, Size);
      TIdentIcon32().GenerateIdenticon(Raster, Value);

      double SumOfDifferences = 0;
      int Inner = 0;
      for (int Y = 0; Y < Size; ++Y) {
        for (int X = 0; X < Size; ++X) {
          const TColor32 Want = Raster.Pixel(X, Y);
          const TColor32 Got = Rendered.pixel(X, Y);
          int Difference = 0;
          for (const int Shift : {0, 8, 16})
            Difference =
                std::max(Difference, std::abs(int(Want >> Shift & 255) - int(Got >> Shift & 255)));
          SumOfDifferences += Difference;
          bool Uniform = true;  // the raster's 3 x 3 neighbourhood is one colour
          for (int Dy = -1; Dy <= 1; ++Dy)
            for (int Dx = -1; Dx <= 1; ++Dx)
              Uniform = Uniform && Raster.Pixel(std::clamp(X + Dx, 0, Size - 1),
                                                std::clamp(Y + Dy, 0, Size - 1)) == Want;
          if (Uniform) {
            ++Inner;
            ASSERT_LE(Difference, 1) << "at (" << X << ", " << Y << ")";
          }
        }
      }
      // Edge pixels differ by up to a third of the range (a half-covered pixel is 84 of
      // 255 after the gamma curve, 128 in librsvg); on a small picture most pixels touch
      // an edge. A patch turned or placed wrongly costs far more than these bounds.
      EXPECT_LT(SumOfDifferences / (Size * Size), Size >= 256 ? 1.5 : 10.0);
      EXPECT_GT(Inner, Size * Size / 4);  // the comparison above saw most of the picture
    }
  }
}

}  // namespace quiltmark
