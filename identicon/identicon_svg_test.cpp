#include "identicon_svg.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QXmlStreamReader>

#include <algorithm>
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
  std::vector<std::string> Order;  // element names in document order
};

// Reads "M x y L x y ... Z M ..." as written for the patches, nothing more.
TArrayOfArrayOfFloatPoint ReadPathData(const std::string& Data) {
  TArrayOfArrayOfFloatPoint Polygons;
  std::istringstream In(Data);
  std::string Command;
  while (In >> Command) {
    if (Command == "M")
      Polygons.emplace_back();
    if (Command == "M" || Command == "L") {
      TFloatPoint Point;
      In >> Point.X >> Point.Y;
      Polygons.back().push_back(Point);
    }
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
    } else if (Name == "path") {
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
      const std::vector<TArrayOfArrayOfFloatPoint> Expected = PatchesToDraw(Value, Size);
      ASSERT_EQ(Svg.Paths.size(), Expected.size());
      for (std::size_t I = 0; I < Expected.size(); ++I) {
        EXPECT_EQ(Svg.Paths[I].Fill, Hex(Design.Foreground));
        EXPECT_EQ(Svg.Paths[I].FillRule, "evenodd");
        EXPECT_EQ(Svg.Paths[I].Polygons, Expected[I]) << "patch " << I;  // exact floats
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
      ReplaceFileWith(Folder / "picture.svg", IdenticonSvg(Value, Size));
      const std::string Command = std::string(QUILTMARK_RSVG_CONVERT) + " -w " +
                                  std::to_string(Size) + " -h " + std::to_string(Size) + " '" +
                                  (Folder / "picture.svg") + "' -o '" + (Folder / "picture.png") +
                                  "'";
      ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
      const QImage Rendered = QImage(QString::fromStdString(Folder / "picture.png"))
                                  .convertToFormat(QImage::Format_ARGB32);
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
