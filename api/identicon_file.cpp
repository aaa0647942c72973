#include "identicon_file.h"

#include <cstddef>
#include <stdexcept>

#include "bitmap32.h"
#include "bitmap_file.h"
#include "identicon.h"
#include "identicon_svg.h"
#include "png_file.h"
#include "replacing_file.h"
#include "stream_errors.h"

namespace quiltmark {

namespace {

// The file of the rendered picture. A thread keeps the pixel memory of pictures up to
// 2048 x 2048 (16 MiB) for its next one; a larger one is let go at once, so that one
// large picture does not hold its memory for the thread's life.
// Precondition: Size >= 1.
template <class TEncoder>
std::string EncodeRendered(std::int32_t Value, int Size, TEncoder Encode) {
  constexpr std::size_t KeptPixels = std::size_t(1) << 22;
  thread_local TBitmap32 Kept;
  TBitmap32 Own;
  TBitmap32& Raster = std::size_t(Size) * std::size_t(Size) <= KeptPixels ? Kept : Own;
  Raster.SetSize(Size, Size);
  TIdentIcon32().GenerateIdenticon(Raster, Value);
  return Encode(Raster);
}

}  // namespace

std::string EncodeIdenticon(std::int32_t Value, int Size, TOutputFormat Format) {
  if (Size < 1)
    throw std::invalid_argument("the picture size must be at least 1");
  switch (Format) {
    case TOutputFormat::Svg:
      return IdenticonSvg(Value, Size);
    case TOutputFormat::Png:
      return EncodeRendered(Value, Size, [](const TBitmap32& Raster) { return EncodePng(Raster); });
    case TOutputFormat::Bmp:
      // Refused before the raster of a picture that could never be stored is made.
      CheckBitmapFileFits(Size, Size);
      return EncodeRendered(Value, Size, EncodeBitmap);
  }
  throw std::invalid_argument("unknown picture format");
}

void SaveIdenticon(std::int32_t Value, int Size, TOutputFormat Format,
                   const std::string& FileName) {
  ReplaceFileWith(FileName, EncodeIdenticon(Value, Size, Format));
}

}  // namespace quiltmark
