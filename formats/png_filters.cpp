#include "png_filters.h"

#include <cassert>
#include <cstdlib>

namespace quiltmark {

namespace {

// The Paeth predictor: of the bytes before (A), above (B) and above before (C), the one
// nearest A + B - C, ties going to A, then to B.
int Paeth(int A, int B, int C) {
  const int P = A + B - C, ToA = std::abs(P - A), ToB = std::abs(P - B), ToC = std::abs(P - C);
  return ToA <= ToB && ToA <= ToC ? A : ToB <= ToC ? B : C;
}

}  // namespace

void FilterRows(const std::uint8_t* Rows, std::size_t RowBytes, std::size_t Height, int Filter,
                std::uint8_t* Out) {
  assert(Filter >= 1 && Filter <= 4);
  for (std::size_t Y = 0; Y < Height; ++Y) {
    const std::uint8_t* Row = Rows + Y * RowBytes;
    std::uint8_t* To = Out + Y * RowBytes;
    To[0] = std::uint8_t(Filter);
    for (std::size_t X = 1; X < RowBytes; ++X) {
      // The bytes before, above and above before, 0 outside the picture.
      const int A = X > 1 ? Row[X - 1] : 0, B = Y > 0 ? Row[X - RowBytes] : 0,
                C = X > 1 && Y > 0 ? Row[X - 1 - RowBytes] : 0;
      int Predicted = A;
      if (Filter == 2)
        Predicted = B;
      else if (Filter == 3)
        Predicted = (A + B) / 2;
      else if (Filter == 4)
        Predicted = Paeth(A, B, C);
      To[X] = std::uint8_t(Row[X] - Predicted);
    }
  }
}

void UpFilterRgbaRow(const TColor32* Line, const TColor32* Above, std::size_t Width,
                     std::uint8_t* Out) {
  for (std::size_t X = 0; X < Width; ++X, Out += 4) {
    const TColor32 C = Line[X];
    const TColor32 U = Above ? Above[X] : 0;
    Out[0] = std::uint8_t(RedComponent(C) - RedComponent(U));
    Out[1] = std::uint8_t(GreenComponent(C) - GreenComponent(U));
    Out[2] = std::uint8_t(BlueComponent(C) - BlueComponent(U));
    Out[3] = std::uint8_t(AlphaComponent(C) - AlphaComponent(U));
  }
}

}  // namespace quiltmark
