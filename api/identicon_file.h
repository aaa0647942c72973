// An identicon as the bytes of a picture file, and that file written to the disk: the
// one path from a value to a file that the library's users, the command and the
// service all take.
//
// EncodeIdenticon renders (for BMP and PNG) into a raster kept by the calling thread,
// so a thread that encodes many pictures of one size makes its pixel memory once.
//
// Failures: std::invalid_argument for a Size below 1; EWriteError when the picture is
// too large for its format (a BMP file is at most 2147483647 bytes); std::bad_alloc.
// SaveIdenticon adds the file errors of ReplaceFileWith (replacing_file.h) and leaves
// an existing file as it was on any failure.
#pragma once

#include <cstdint>
#include <string>

#include "output_format.h"

namespace quiltmark {

std::string EncodeIdenticon(std::int32_t Value, int Size, TOutputFormat Format);
void SaveIdenticon(std::int32_t Value, int Size, TOutputFormat Format, const std::string& FileName);

}  // namespace quiltmark
