// Storing a raster as a PNG file: 8 bits per channel, red, green, blue and alpha, the
// pixels exactly as the raster holds them (straight, not premultiplied, alpha).
//
// EncodePng compresses with a fast zlib setting; the file stays lossless and standard.
// SavePng replaces the file only whole, as ReplaceFileWith does. An empty raster has
// no PNG form (the format needs at least one pixel): both throw EOutputFileError for
// it, as they do when the encoder fails; SavePng also throws it for a file that cannot
// be written, leaving an existing file as it was.
#pragma once

#include <string>

#include "bitmap32.h"
#include "replace_file.h"

std::string EncodePng(const TBitmap32& Bitmap);
void SavePng(const TBitmap32& Bitmap, const std::string& FileName);
