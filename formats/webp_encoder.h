// Storing a raster as a lossless WebP file through libwebp, every pixel exactly as the
// raster holds it: straight alpha, and the colour under a transparent pixel kept too, so
// that the file decodes to the BMP's pixels.
//
// A browser decodes WebP smaller than our PNG of the same pixels, for more encoding time.
// The level picks libwebp's effort: Fastest for a service's answers; Smallest also tries
// libwebp's strongest preset and keeps the shorter file, never longer than Fastest's.
// bench/size_bench.sh measures the bytes, the cases EncodeWebp/<side> and EncodeWebpSmallest/<side>
// of bench/render_bench.cpp the time. libwebp reads the raster in place, without a copy of its
// pixels.
//
// An empty raster refuses as for PNG (PictureTooSmallError), a side of more than
// WebpLargestSide pixels with PictureSideTooLargeError; both are EWriteError. Out of
// memory is std::bad_alloc. Safe from any thread: each call has its own encoder.
#pragma once

#include <string>

#include "bitmap32.h"
#include "deflate_level.h"
#include "stream_errors.h"

namespace quiltmark {

// The longest side a WebP file can hold.
inline constexpr int WebpLargestSide = 16383;

// The memory an encoding holds at most, in rasters of the picture's size: the raster,
// libwebp's working copies (about one at the fastest level, five at the smallest) and
// one to spare, for callers that bound the pictures they have in hand.
inline constexpr int WebpMemoryRasters(TDeflateLevel Level) {
  return Level == TDeflateLevel::Smallest ? 7 : 3;
}

// Whether this build has WebP. The npm package's WebAssembly is built with
// QUILTMARK_NO_WEBP and without this file's encoder (libwebp's is too large a download):
// there WebP is an unknown format.
#ifdef QUILTMARK_NO_WEBP
inline constexpr bool WebpBuilt = false;
#else
inline constexpr bool WebpBuilt = true;
#endif

// Throws PictureSideTooLargeError where a Width x Height picture has a side too long for
// WebP, so that a caller refuses it before drawing it.
inline void CheckWebpFits(int Width, int Height) {
  if (Width > WebpLargestSide || Height > WebpLargestSide)
    throw PictureSideTooLargeError(Width, Height, "WebP", WebpLargestSide);
}

std::string EncodeWebp(const TBitmap32& Bitmap, TDeflateLevel Level = TDeflateLevel::Fastest);

}  // namespace quiltmark
