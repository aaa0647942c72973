// Storing a raster as an uncompressed 32-bit BMP file.
//
// The file is a 54-byte header (BITMAPFILEHEADER and BITMAPINFOHEADER) followed by
// the raster's pixel memory byte for byte: the top row first (marked by a negative
// height), each pixel blue, green, red, alpha, alpha kept as it is, no colour table
// and no padding. A 0 x 0 raster gives a 54-byte file.
//
// Neither operation changes the raster or reports anything to its listeners.
//
// Failures (stream_errors.h):
//   - A raster whose file would pass 2147483647 bytes (the largest size the header's
//     signed 32-bit arithmetic can state) is refused with EWriteError, kind TooLarge,
//     before anything is written or any file is touched.
//   - A stream that stops taking bytes: EWriteError, kind WriteFailed; the bytes
//     before the failure stay written.
//   - SaveToFile: EFCreateError when the file cannot be created. A failed save leaves
//     an existing file of that name as it was (see replacing_file.h for how, and for
//     the exceptions).
#pragma once

#include <cstdint>
#include <string>

#include "bitmap32.h"
#include "stream.h"

namespace quiltmark {

// Length of the BMP file of a Width x Height raster, or -1 when it would pass
// 2147483647 bytes. Precondition: both sides are at least 0.
std::int64_t BitmapFileSize(int Width, int Height);

// The one check of a picture too large for a BMP file, which the writer and every path
// to a file make before any work: throws that EWriteError (see Failures) when
// BitmapFileSize is -1. Precondition: both sides are at least 0.
void CheckBitmapFileFits(int Width, int Height);

// Writes the header and the pixels from the stream's current position, in two
// requests: 54 bytes, then the whole pixel block straight from the raster's memory.
void SaveToStream(const TBitmap32& Bitmap, TStream& Stream);

// The whole file's bytes, as SaveToStream writes them.
std::string EncodeBitmap(const TBitmap32& Bitmap);

// Creates or replaces the file FileName (used as given, relative to the current
// folder; no extension is added).
void SaveToFile(const TBitmap32& Bitmap, const std::string& FileName);

}  // namespace quiltmark
