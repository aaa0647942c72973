/*
 * Checks the lookups in both directions against tables of cases, then the message text and two
 * extensions that must give no format.
 */
#include "output_format.h"

#include <gtest/gtest.h>

namespace quiltmark {

TEST(FormatFromFileName, ReadsTheLastExtensionOfTheLastComponentInAnyCase) {
  // "picture.web", "picture.pn" and "picture.pngx" are one letter short of or past an accepted
  // extension, so a match on a mere prefix, either way round, would fail here.
  const struct {
    const char* Name;
    std::optional<TOutputFormat> Format;
  } Cases[] = {
      {"{value}.bmp", TOutputFormat::Bmp},
      {"a.PNG", TOutputFormat::Png},
      {"out/Picture.Svg", TOutputFormat::Svg},
      {"archive.png.bmp", TOutputFormat::Bmp},
      {"{text}.WebP", TOutputFormat::Webp},
      {"picture.web", std::nullopt},
      {"pictures.svg/{value}.png", TOutputFormat::Png},
      {".png", TOutputFormat::Png},
      {"pictures.png/{value}", std::nullopt},  // the folder's extension does not count
      {"picture", std::nullopt},
      {"picture.", std::nullopt},
      {"picture.jpg", std::nullopt},
      {"picture.pngx", std::nullopt},
      {"picture.pn", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(FormatFromFileName(Case.Name), Case.Format) << Case.Name;
}

// The extension a format is written with reads back as that format, in any case.
TEST(ExtensionOf, ReadsBackAsItsFormat) {
  // One row for each format, listed by hand: a new enumerator is not tested until it gets a row.
  const struct {
    TOutputFormat Format;
    const char* Extension;
    const char* Capitals;
  } Cases[] = {{TOutputFormat::Bmp, "bmp", "BMP"},
               {TOutputFormat::Png, "png", "PNG"},
               {TOutputFormat::Svg, "svg", "Svg"},
               {TOutputFormat::Webp, "webp", "WEBP"}};
  for (const auto& Case : Cases) {
    // Compares the characters, not the pointers, since one side is a string_view.
    EXPECT_EQ(ExtensionOf(Case.Format), Case.Extension);
    EXPECT_EQ(FormatFromExtension(Case.Extension), Case.Format);
    EXPECT_EQ(FormatFromExtension(Case.Capitals), Case.Format);
  }
  // Pins the order of the table's rows as well as the dots and separators.
  EXPECT_EQ(AcceptedExtensionsText(), ".bmp, .png, .svg, .webp");
  EXPECT_EQ(FormatFromExtension("jpg"), std::nullopt);
  EXPECT_EQ(FormatFromExtension(""), std::nullopt);
}

}  // namespace quiltmark
