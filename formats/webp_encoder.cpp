#include "webp_encoder.h"

#include <webp/encode.h>

#include <new>

#include "stream_errors.h"

namespace quiltmark {

namespace {

// libwebp's writer callback: appends the bytes to the std::string of custom_ptr.
int AppendTo(const std::uint8_t* Data, std::size_t Size, const WebPPicture* Picture) {
  static_cast<std::string*>(Picture->custom_ptr)->append(reinterpret_cast<const char*>(Data), Size);
  return 1;
}

// The encoder's settings for an effort: lossless, the exact colours under transparent
// pixels, near-lossless off. The fast one is method 1 at quality 25, the least effort that
// keeps identicons well under our PNG's bytes (method 0 gives little over the PNG); the
// strong one is libwebp's strongest lossless preset. bench/size_bench.sh and
// EncodeWebp/<side> measure the choice.
WebPConfig ConfigFor(bool Strong) {
  WebPConfig Config;
  if (!WebPConfigInit(&Config))
    throw std::bad_alloc();  // only a libwebp of another interface version fails here
  Config.lossless = 1;
  Config.exact = 1;
  Config.near_lossless = 100;
  if (Strong) {
    if (!WebPConfigLosslessPreset(&Config, 9))
      throw std::bad_alloc();
  } else {
    Config.method = 1;
    Config.quality = 25;
  }
  return Config;
}

// Frees the picture's own memory whatever way the encoding ends.
struct TPictureGuard {
  WebPPicture* FPicture;
  ~TPictureGuard() { WebPPictureFree(FPicture); }
};

std::string Encoded(const TBitmap32& Bitmap, bool Strong) {
  const WebPConfig Config = ConfigFor(Strong);
  WebPPicture Picture;
  if (!WebPPictureInit(&Picture))
    throw std::bad_alloc();
  TPictureGuard Guard{&Picture};
  // TColor32 is libwebp's ARGB word. With use_argb the encoder keeps the plane untouched,
  // so it reads the raster's own memory.
  Picture.use_argb = 1;
  Picture.width = Bitmap.Width();
  Picture.height = Bitmap.Height();
  Picture.argb = const_cast<std::uint32_t*>(Bitmap.Bits());
  Picture.argb_stride = int(Bitmap.Stride());
  std::string Webp;
  Picture.writer = AppendTo;
  Picture.custom_ptr = &Webp;
  // The sides are checked before; what is left is memory (or a writer that failed, which
  // ours never does).
  if (!WebPEncode(&Config, &Picture))
    throw std::bad_alloc();
  return Webp;
}

}  // namespace

std::string EncodeWebp(const TBitmap32& Bitmap, TDeflateLevel Level) {
  if (Bitmap.Empty())
    throw PictureTooSmallError(Bitmap.Width(), Bitmap.Height(), "WebP");
  CheckWebpFits(Bitmap.Width(), Bitmap.Height());
  std::string Fast = Encoded(Bitmap, false);
  if (Level == TDeflateLevel::Fastest)
    return Fast;
  // The strong preset is not shorter on every picture: the smallest level keeps the
  // shorter of the two, for a small part of the strong one's time.
  std::string Strong = Encoded(Bitmap, true);
  return Strong.size() < Fast.size() ? Strong : Fast;
}

}  // namespace quiltmark
