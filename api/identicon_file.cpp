/*
 * Turns a value into the bytes of a picture file and, for the saving calls, puts those bytes in
 * place of a file. A request is checked first, then drawn into the context's raster and handed to
 * the encoder of its format; SVG skips the raster and is written from the value directly. The
 * raster and the PNG encoders stay in the context for the next picture, so calls on one object
 * must not overlap. The free functions go the same way with a context that lasts for one call.
 */
#include "identicon_file.h"

#include <cstddef>
#include <stdexcept>

#include "bitmap_file.h"
#include "identicon_svg.h"
#include "png_encoder.h"
#include "replacing_file.h"
#include "stream_errors.h"
#include "webp_encoder.h"

namespace quiltmark {

namespace {

// 4194304 pixels, or 2048 x 2048. The comparison below is strict, so exactly that size is kept and
// 2049 x 2049 is not.
constexpr std::size_t KeptPixels = std::size_t(1) << 22;

// Lets the raster of a large picture go however the encoding ends.
class TRasterTrim {
public:
  explicit TRasterTrim(TBitmap32& Raster) : FRaster(Raster) {}
  TRasterTrim(const TRasterTrim&) = delete;
  TRasterTrim& operator=(const TRasterTrim&) = delete;
  ~TRasterTrim() {
    if (FRaster.PixelCount() > KeptPixels)
      FRaster.SetSize(0, 0);
  }

private:
  TBitmap32& FRaster;
};

}  // namespace

TRenderContext::TRenderContext() = default;
TRenderContext::~TRenderContext() = default;

TPngEncoder& TRenderContext::PngEncoder(TDeflateLevel Level) {
  // A reference to the slot, so the encoder made below stays in the context.
  std::unique_ptr<TPngEncoder>& Encoder = Level == TDeflateLevel::Fastest ? FFastest : FSmallest;
  if (!Encoder)
    Encoder = std::make_unique<TPngEncoder>(Level);
  return *Encoder;
}

std::string TRenderContext::Encode(std::int32_t Value, int Size, TOutputFormat Format,
                                   TDeflateLevel Compression) {
  if (Size < 1)
    throw std::invalid_argument("the picture size must be at least 1");
  switch (Format) {
    case TOutputFormat::Svg:
      return IdenticonSvg(Value, Size);
    case TOutputFormat::Png:
      break;
    case TOutputFormat::Bmp:
      // Refused before the raster of a picture that could never be stored is made.
      CheckBitmapFileFits(Size, Size);
      break;
    case TOutputFormat::Webp:
      if (!WebpBuilt)
        throw std::invalid_argument("unknown picture format");
      CheckWebpFits(Size, Size);
      break;
    default:
      throw std::invalid_argument("unknown picture format");
  }
  // Stands before SetSize so that a throw while drawing or encoding trims too. On a normal return
  // the result is complete before the trim empties the raster.
  const TRasterTrim Trim(FRaster);
  FRaster.SetSize(Size, Size);
  Render(Value, FRaster);
  if (Format == TOutputFormat::Png)
    return PngEncoder(Compression).Encode(FRaster);
#ifndef QUILTMARK_NO_WEBP
  if (Format == TOutputFormat::Webp)
    return EncodeWebp(FRaster, Compression);
#endif
  return EncodeBitmap(FRaster);
}

void TRenderContext::Save(std::int32_t Value, int Size, TOutputFormat Format,
                          const std::string& FileName, TDeflateLevel Compression) {
  // The bytes are complete before the file is touched, so a failed encoding leaves it alone.
  ReplaceFileWith(FileName, Encode(Value, Size, Format, Compression));
}

std::string EncodeIdenticon(std::int32_t Value, int Size, TOutputFormat Format,
                            TDeflateLevel Compression) {
  return TRenderContext().Encode(Value, Size, Format, Compression);
}

void SaveIdenticon(std::int32_t Value, int Size, TOutputFormat Format, const std::string& FileName,
                   TDeflateLevel Compression) {
  ReplaceFileWith(FileName, EncodeIdenticon(Value, Size, Format, Compression));
}

}  // namespace quiltmark
