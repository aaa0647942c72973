#include "stream.h"

#include <algorithm>
#include <string>

namespace quiltmark {

// The picture errors of stream_errors.h live beside the stream's: a build of the encoders
// alone, without the file writers, takes this file of the floor.

namespace {

// The error of a picture whose sides Format cannot hold, Bound saying why in English.
EWriteError PictureSizeError(TErrorKind Kind, TErrorFacts Facts, const std::string& Bound) {
  const std::string Message = "a " + std::to_string(Facts.Width) + " x " +
                              std::to_string(Facts.Height) + " picture is too " + Bound;
  return EWriteError(Kind, std::move(Facts), Message);
}

}  // namespace

void TStream::WriteBuffer(const void* Buffer, std::size_t Count) {
  const auto* Bytes = static_cast<const unsigned char*>(Buffer);
  // A stream that claims more than it was asked for has still taken only the block.
  std::size_t Written = std::min(Write(Bytes, Count), Count);
  while (Written < Count) {
    const std::size_t More = Write(Bytes + Written, Count - Written);
    if (More == 0)
      throw WriteError();
    Written += std::min(More, Count - Written);
  }
}

EWriteError PictureTooLargeError(int Width, int Height, const char* Format,
                                 std::int64_t LargestFile) {
  return PictureSizeError(
      TErrorKind::TooLarge,
      {.Width = Width, .Height = Height, .Format = Format, .LargestFile = LargestFile},
      std::string("large for a ") + Format + " file (at most " + std::to_string(LargestFile) +
          " bytes)");
}

EWriteError PictureSideTooLargeError(int Width, int Height, const char* Format, int LargestSide) {
  return PictureSizeError(
      TErrorKind::TooLarge,
      {.Width = Width, .Height = Height, .Format = Format, .LargestSide = LargestSide},
      std::string("large for a ") + Format + " file (at most " + std::to_string(LargestSide) +
          " pixels a side)");
}

EWriteError PictureTooSmallError(int Width, int Height, const char* Format) {
  return PictureSizeError(TErrorKind::TooSmall,
                          {.Width = Width, .Height = Height, .Format = Format},
                          std::string("small for a ") + Format + " file (at least 1 x 1)");
}

}  // namespace quiltmark
