// An identicon as the bytes of a picture file, and that file written to the disk: the
// one path from a value to a file that the library's users, the command and the
// service all take.
//
// TRenderContext holds all the memory that drawing and encoding keep between pictures,
// so whoever renders owns it and frees it with the object: the renderer's fill, the
// raster of a picture to encode, and a PNG encoder per level used (png_encoder.h). One size rule
// decides what stays: the raster of a picture up to 2048 x 2048 (16 MiB) is kept for the next one,
// that of a larger one goes when the call returns, so that one large picture does not hold its
// memory for the object's life. One thread at a time uses an object. EncodeIdenticon and
// SaveIdenticon use a fresh one per call, which frees all its memory when the call
// returns: whoever makes many pictures keeps a context instead, since a PNG encoder costs
// more to make than a small picture to encode.
//
// Failures: std::invalid_argument for a Size below 1; EWriteError when the picture is
// too large for its format (a BMP file is at most 2147483647 bytes); std::bad_alloc.
// Save adds the file errors of ReplaceFileWith (replacing_file.h) and leaves an
// existing file as it was on any failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bitmap32.h"
#include "deflate_level.h"
#include "identicon.h"
#include "output_format.h"

namespace quiltmark {

class TPngEncoder;

// Compression is the PNG's deflate level; the other formats do not use it.
class TRenderContext {
public:
  TRenderContext();
  ~TRenderContext();
  TRenderContext(const TRenderContext&) = delete;
  TRenderContext& operator=(const TRenderContext&) = delete;

  // Draws into a raster of the caller's, its own memory or borrowed (UsePixels).
  void Render(std::int32_t Value, TBitmap32& Raster) { FRenderer.GenerateIdenticon(Raster, Value); }

  std::string Encode(std::int32_t Value, int Size, TOutputFormat Format,
                     TDeflateLevel Compression = TDeflateLevel::Fastest);
  void Save(std::int32_t Value, int Size, TOutputFormat Format, const std::string& FileName,
            TDeflateLevel Compression = TDeflateLevel::Fastest);

private:
  TPngEncoder& PngEncoder(TDeflateLevel Level);

  TIdentIcon32 FRenderer;
  TBitmap32 FRaster;
  // Made at the first picture of their level.
  std::unique_ptr<TPngEncoder> FFastest, FSmallest;
};

std::string EncodeIdenticon(std::int32_t Value, int Size, TOutputFormat Format,
                            TDeflateLevel Compression = TDeflateLevel::Fastest);
void SaveIdenticon(std::int32_t Value, int Size, TOutputFormat Format, const std::string& FileName,
                   TDeflateLevel Compression = TDeflateLevel::Fastest);

}  // namespace quiltmark
