// Storing a raster as a PNG file: 8 bits per channel, red, green, blue and alpha, the
// pixels exactly as the raster holds them (straight, not premultiplied, alpha).
//
// EncodePng writes a standard, lossless, non-interlaced PNG: the rows with the "Up"
// filter (in an identicon most rows repeat the row above, which Up turns into zeros),
// deflated at zlib's fastest level. It is done here rather than through an image
// library's general writer because Qt's took about ten times as long for a 256 x 256
// picture (it tries every row filter), which would cost the command most of its speed.
// The bytes go to a file by the whole-file replacement (ReplaceFileWith in
// replacing_file.h).
//
// An empty raster has no PNG form (the format needs at least one pixel): EncodePng
// refuses it with EWriteError. Out of memory is std::bad_alloc.
#pragma once

#include <string>

#include "bitmap32.h"

namespace quiltmark {

std::string EncodePng(const TBitmap32& Bitmap);

}  // namespace quiltmark
