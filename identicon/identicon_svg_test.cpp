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
  std::string RectWidth, RectHeight, RectFill;
  struct TPath {
    std::string Fill, FillRule;
    TArrayOfArrayOfFloatPoint Polygons;
  };
  std::vector<TPath> Paths;
  std::string GroupFill, GroupFillRule;
  std::vector<std::string> Order;  // element names in document order
};

// Reads path data of the commands M, L, H, V and Z in either case, numbers in any
// SVG form ("-.5.25" is two numbers), commands repeated by their numbers.
TArrayOfArrayOfFloatPoint ReadPathData(const std::string& Data) {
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
    } else if (Name == "rect") {
      Parsed.RectWidth = Value("width");
      Parsed.RectHeight = Value("height");
      Parsed.RectFill = Value("fill");
    } else if (Name == "g") {
      Parsed.GroupFill = Value("fill");
      Parsed.GroupFillRule = Value("fill-rule");
    } else if (Name == "path") {
      EXPECT_EQ(A.size(), 1) << "a patch's path holds nothing but its data";
      Parsed.Paths.push_back({Value("fill"), Value("fill-rule"), ReadPathData(Value("d"))});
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

TEST(IdenticonSvg, HoldsTheBackgroundAndEachDrawnPatchAsAnEvenOddPath) {
  for (const std::int32_t Value : Values) {
    for (const int Size : {256, 30, 1}) {
      SCOPED_TRACE("value " + std::to_string(Value) + ", size " + std::to_string(Size));
      const TParsedSvg Svg = ParseSvg(IdenticonSvg(Value, Size));
      const TIdenticonDesign Design = DecodeIdenticon(Value);
      const std::string Side = std::to_string(Size);
      EXPECT_EQ(Svg.Root.at("namespace"), "http://www.w3.org/2000/svg");
      EXPECT_EQ(Svg.Root.at("width"), Side);
      EXPECT_EQ(Svg.Root.at("height"), Side);
      EXPECT_EQ(Svg.Root.at("viewBox"), "0 0 " + Side + " " + Side);
      ASSERT_GE(Svg.Order.size(), 2u);
      EXPECT_EQ(Svg.Order[1], "rect");  // the background lies under every patch
      EXPECT_EQ(Svg.RectWidth, Side);
      EXPECT_EQ(Svg.RectHeight, Side);
      EXPECT_EQ(Svg.RectFill, Hex(Design.Background));
      EXPECT_EQ(Svg.GroupFill, Hex(Design.Foreground));
      EXPECT_EQ(Svg.GroupFillRule, "evenodd");
      const std::vector<TArrayOfArrayOfFloatPoint> Expected = PatchesToDraw(Value, Size);
      ASSERT_EQ(Svg.Paths.size(), Expected.size());
      for (std::size_t I = 0; I < Expected.size(); ++I) {
        const TArrayOfArrayOfFloatPoint& Got = Svg.Paths[I].Polygons;
        ASSERT_EQ(Got.size(), Expected[I].size()) << "patch " << I;
        for (std::size_t P = 0; P < Got.size(); ++P) {
          ASSERT_EQ(Got[P].size(), Expected[I][P].size()) << "patch " << I;
          for (std::size_t K = 0; K < Got[P].size(); ++K) {
            const TFloatPoint G = Got[P][K], W = Expected[I][P][K];
            EXPECT_LE(std::fabs(G.X - W.X), 1.0f / 2000 + 1e-4f) << "patch " << I;
            EXPECT_LE(std::fabs(G.Y - W.Y), 1.0f / 2000 + 1e-4f) << "patch " << I;
            if (W.X == std::round(W.X)) {  // whole stays whole (sums of decimals read back)
              EXPECT_NEAR(G.X, W.X, 1e-3f) << "patch " << I;
            }
            if (W.Y == std::round(W.Y)) {
              EXPECT_NEAR(G.Y, W.Y, 1e-3f) << "patch " << I;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(ParseSvg(IdenticonSvg(0, 256)).Paths.size(), 9u);
  EXPECT_EQ(ParseSvg(IdenticonSvg(16516, 256)).Paths.size(), 0u);
}

TEST(IdenticonSvg, AnEmptyPictureIsValidAndANegativeSizeIsRefused) {
  const TParsedSvg Svg = ParseSvg(IdenticonSvg(0, 0));
  EXPECT_EQ(Svg.Root.at("viewBox"), "0 0 0 0");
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

}  // namespace

// The short numbers and commands draw what the plain form draws: every channel of every
// pixel within 2 levels, and within half a level on average.
TEST(IdenticonSvg, RenderedByLibrsvgLikeThePlainForm) {
  if (std::string(QUILTMARK_RSVG_CONVERT).empty())
    GTEST_SKIP() << "rsvg-convert is not installed (Debian package librsvg2-bin)";
  TTestFolder Folder;
  for (const std::int32_t Value : Values) {
    for (const int Size : {64, 256, 30}) {
      SCOPED_TRACE("value " + std::to_string(Value) + ", size " + std::to_string(Size));
      const QImage Short = RenderedByLibrsvg(Folder, IdenticonSvg(Value, Size), Size);
      const QImage Plain = RenderedByLibrsvg(Folder, PlainSvg(Value, Size), Size);
      ASSERT_EQ(Short.size(), Plain.size());
      double Sum = 0;
      for (int Y = 0; Y < Size; ++Y) {
        for (int X = 0; X < Size; ++X) {
          for (const int Shift : {0, 8, 16}) {
            const int Difference = std::abs(int(Short.pixel(X, Y) >> Shift & 255) -
                                            int(Plain.pixel(X, Y) >> Shift & 255));
            ASSERT_LE(Difference, 2) << "at (" << X << ", " << Y << ")";
            Sum += Difference;
          }
        }
      }
      EXPECT_LE(Sum / (3.0 * Size * Size), 0.5);
    }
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
