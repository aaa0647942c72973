#include "png_filters.h"

#include <gtest/gtest.h>

#include <vector>

namespace quiltmark {

// Rows worked by hand from the filters' definitions: differences that wrap around below 0,
// the average's sum rounded down, and the Paeth predictor choosing each of the bytes before,
// above and above before, with its two ties (before over above before, above over above
// before), which give different bytes here.
TEST(PngFilters, FilterRowsAsWorkedByHand) {
  const std::vector<std::uint8_t> Steps = {0, 10, 250, 3,   128,  //
                                           0, 20, 5,   200, 127,  //
                                           0, 30, 100, 60,  9};
  const std::vector<std::uint8_t> TieBefore = {0, 10, 13, 0, 4, 50};
  const std::vector<std::uint8_t> TieAbove = {0, 10, 4, 0, 13, 50};
  const struct TCase {
    const char* Name;
    const std::vector<std::uint8_t>& Rows;
    std::size_t RowBytes;
    int Filter;
    std::vector<std::uint8_t> Filtered;
  } Cases[] = {
      {"sub", Steps, 5, 1, {1, 10, 240, 9, 125, 1, 20, 241, 195, 183, 1, 30, 70, 216, 205}},
      {"up", Steps, 5, 2, {2, 10, 250, 3, 128, 2, 10, 11, 197, 255, 2, 10, 95, 116, 138}},
      {"average", Steps, 5, 3, {3, 10, 245, 134, 127, 3, 15, 126, 196, 219, 3, 20, 83, 166, 172}},
      {"Paeth", Steps, 5, 4, {4, 10, 240, 9, 125, 4, 10, 11, 197, 183, 4, 10, 80, 116, 205}},
      {"Paeth, before and above before tied", TieBefore, 3, 4, {4, 10, 3, 4, 250, 46}},
      {"Paeth, above and above before tied", TieAbove, 3, 4, {4, 10, 250, 4, 3, 46}},
  };
  for (const TCase& Case : Cases) {
    std::vector<std::uint8_t> Out(Case.Rows.size(), 0xEE);
    FilterRows(Case.Rows.data(), Case.RowBytes, Case.Rows.size() / Case.RowBytes, Case.Filter,
               Out.data());
    EXPECT_EQ(Out, Case.Filtered) << Case.Name;
  }
}

// Red, green, blue and alpha in that order, each less the same channel of the pixel above.
TEST(PngFilters, UpFilterRgbaRowTakesEachChannelFromTheOneAbove) {
  const TColor32 Line[] = {0xFF102030u, 0x80FFFFFFu};
  const TColor32 Above[] = {0x01112233u, 0x00000001u};
  std::vector<std::uint8_t> Out(8);
  UpFilterRgbaRow(Line, nullptr, 2, Out.data());
  EXPECT_EQ(Out, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}));
  UpFilterRgbaRow(Line, Above, 2, Out.data());
  EXPECT_EQ(Out, (std::vector<std::uint8_t>{0xFF, 0xFE, 0xFD, 0xFE, 0xFF, 0xFF, 0xFE, 0x80}));
}

}  // namespace quiltmark
