// Storing a raster as a PNG file: 8 bits per channel, red, green, blue and alpha, the
// pixels exactly as the raster holds them (straight, not premultiplied, alpha).
//
// EncodePng writes a standard, lossless, non-interlaced PNG: the rows with the "Up"
// filter (in an identicon most rows repeat the row above, which Up turns into zeros),
// deflated at zlib's fastest level. It is done here rather than through Qt's image
// writer because that one takes about ten times as long for a 256 x 256 picture (it
// tries every row filter), which would cost the command most of its speed.
//
// SavePng replaces the file only whole, by the BMP writer's rule and with its errors
// (see replacing_file.h): EFCreateError when the file cannot be made, EWriteError when
// its bytes cannot be stored; an existing file is then left as it was. An empty raster
// has no PNG form (the format needs at least one pixel): both refuse it with
// EWriteError before any file is touched. Out of memory is std::bad_alloc.
#pragma once

#include <string>

#include "bitmap32.h"

namespace quiltmark {

std::string EncodePng(const TBitmap32& Bitmap);
void SavePng(const TBitmap32& Bitmap, const std::string& FileName);

}  // namespace quiltmark
