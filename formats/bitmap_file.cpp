#include "bitmap_file.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <utility>

#include "replacing_file.h"
#include "stream_errors.h"

namespace quiltmark {

// The pixel block is the raster's memory as it is; only on a little-endian machine is
// that blue, green, red, alpha.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int HeaderSize = FileHeaderSize + InfoHeaderSize;
constexpr std::int64_t MaxFileSize = 2147483647;

using THeader = std::array<std::uint8_t, HeaderSize>;

void PutU16(std::uint8_t*& P, std::uint16_t Value) {
  P[0] = std::uint8_t(Value);
  P[1] = std::uint8_t(Value >> 8);
  P += 2;
}

void PutU32(std::uint8_t*& P, std::uint32_t Value) {
  for (int Shift = 0; Shift < 32; Shift += 8)
    *P++ = std::uint8_t(Value >> Shift);
}

// Two's complement, as the format stores a negative height.
void PutI32(std::uint8_t*& P, std::int32_t Value) { PutU32(P, std::uint32_t(Value)); }

// Precondition: the file of a Width x Height raster fits (BitmapFileSize is not -1).
THeader MakeHeader(std::int32_t Width, std::int32_t Height) {
  assert(BitmapFileSize(Width, Height) >= 0);
  const auto FileSize = std::uint32_t(BitmapFileSize(Width, Height));
  const std::uint32_t ImageSize = FileSize - HeaderSize;

  THeader Header{};
  std::uint8_t* P = Header.data();
  PutU16(P, 0x4D42);          // bfType: "BM"
  PutU32(P, FileSize);        // bfSize: the whole file
  PutU16(P, 0);               // bfReserved1
  PutU16(P, 0);               // bfReserved2
  PutU32(P, HeaderSize);      // bfOffBits: the pixels follow the header directly
  PutU32(P, InfoHeaderSize);  // biSize
  PutI32(P, Width);           // biWidth
  PutI32(P, -Height);         // biHeight: negative, the top row comes first
  PutU16(P, 1);               // biPlanes
  PutU16(P, 32);              // biBitCount
  PutU32(P, 0);               // biCompression: BI_RGB, uncompressed
  PutU32(P, ImageSize);       // biSizeImage
  PutI32(P, 0);               // biXPelsPerMeter
  PutI32(P, 0);               // biYPelsPerMeter
  PutU32(P, 0);               // biClrUsed: no colour table
  PutU32(P, 0);               // biClrImportant
  assert(P == Header.data() + Header.size());
  return Header;
}

}  // namespace

void CheckBitmapFileFits(int Width, int Height) {
  if (BitmapFileSize(Width, Height) >= 0)
    return;
  throw PictureTooLargeError(Width, Height, "BMP", MaxFileSize);
}

std::int64_t BitmapFileSize(int Width, int Height) {
  assert(Width >= 0 && Height >= 0);
  // Below 2^64 for any two int sides, so the product cannot wrap.
  const std::uint64_t Size = std::uint64_t(Width) * std::uint64_t(Height) * 4 + HeaderSize;
  return Size <= std::uint64_t(MaxFileSize) ? std::int64_t(Size) : -1;
}

void SaveToStream(const TBitmap32& Bitmap, TStream& Stream) {
  CheckBitmapFileFits(Bitmap.Width(), Bitmap.Height());
  const THeader Header = MakeHeader(Bitmap.Width(), Bitmap.Height());
  Stream.WriteBuffer(Header.data(), Header.size());
  // Asked for even when empty (then from a null pointer for 0 bytes), so every raster
  // costs the stream the same two requests.
  Stream.WriteBuffer(Bitmap.Bits(), Bitmap.PixelCount() * sizeof(TColor32));
}

std::string EncodeBitmap(const TBitmap32& Bitmap) {
  // A stream into memory, so that the bytes are those that a file receives.
  class TStringStream : public TStream {
  public:
    std::string Bytes;
    std::size_t Write(const void* Buffer, std::size_t Count) override {
      if (Count > 0)
        Bytes.append(static_cast<const char*>(Buffer), Count);
      return Count;
    }
  };
  CheckBitmapFileFits(Bitmap.Width(), Bitmap.Height());
  TStringStream Stream;
  Stream.Bytes.reserve(std::size_t(BitmapFileSize(Bitmap.Width(), Bitmap.Height())));
  SaveToStream(Bitmap, Stream);
  return std::move(Stream.Bytes);
}

void SaveToFile(const TBitmap32& Bitmap, const std::string& FileName) {
  CheckBitmapFileFits(Bitmap.Width(), Bitmap.Height());
  TReplacingFile File(FileName);
  SaveToStream(Bitmap, File.Stream());
  File.Commit();
}

}  // namespace quiltmark
