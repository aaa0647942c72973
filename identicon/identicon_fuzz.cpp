// Fuzzes the renderer over value, width and height (each side -8..299, so negative,
// empty and thin rasters come up often). Besides the sanitizers' watch on memory it
// checks what holds for every picture: every pixel stays opaque, and outside the
// grid's square (plus the half pixel the patches reach beyond it) the raster keeps
// the background.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "identicon.h"

using namespace quiltmark;

namespace {

int Side(std::uint16_t Raw) { return int(Raw % 308) - 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::uint8_t Input[8] = {};
  std::memcpy(Input, Data, Size < sizeof Input ? Size : sizeof Input);
  std::int32_t Value;
  std::uint16_t RawWidth, RawHeight;
  std::memcpy(&Value, Input, 4);
  std::memcpy(&RawWidth, Input + 4, 2);
  std::memcpy(&RawHeight, Input + 6, 2);

  TBitmap32 Bitmap;
  Bitmap.SetSize(Side(RawWidth), Side(RawHeight));
  TIdentIcon32 Icon;
  Icon.GenerateIdenticon(Bitmap, Value);

  const TColor32 Background = DecodeIdenticon(Value).Background;
  // The patches reach half a pixel beyond the grid, so one more row and column.
  const int Reach = (Bitmap.Width() < Bitmap.Height() ? Bitmap.Width() : Bitmap.Height()) + 1;
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    for (int X = 0; X < Bitmap.Width(); ++X) {
      const TColor32 C = Bitmap.Pixel(X, Y);
      if (AlphaComponent(C) != 255 || ((X >= Reach || Y >= Reach) && C != Background))
        std::abort();
    }
  }
  return 0;
}
