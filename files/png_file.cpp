#include "png_file.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <new>
#include <vector>

#include "stream_errors.h"

namespace quiltmark {

namespace {

void PutBigEndian32(std::string& Out, std::uint32_t Value) {
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Out += char(Value >> Shift & 0xFF);
}

// One chunk: length, type, data, and the CRC of type and data.
// Precondition: Data.size() < 2^31, the largest length PNG allows.
void AppendChunk(std::string& Png, const char (&Type)[5], std::string_view Data) {
  assert(Data.size() <= 0x7FFFFFFFu);
  PutBigEndian32(Png, std::uint32_t(Data.size()));
  const std::size_t TypeStart = Png.size();
  Png.append(Type, 4);
  Png.append(Data);
  uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(Png.data() + TypeStart), 4);
  if (!Data.empty())  // given no buffer, crc32_z starts afresh instead of going on
    Crc = crc32_z(Crc, reinterpret_cast<const Bytef*>(Data.data()), Data.size());
  PutBigEndian32(Png, std::uint32_t(Crc));
}

std::string HeaderData(const TBitmap32& Bitmap) {
  std::string Data;
  PutBigEndian32(Data, std::uint32_t(Bitmap.Width()));
  PutBigEndian32(Data, std::uint32_t(Bitmap.Height()));
  Data += char(8);  // bits per channel
  Data += char(6);  // colour type: red, green, blue, alpha
  Data += char(0);  // deflate
  Data += char(0);  // the five standard row filters
  Data += char(0);  // not interlaced
  return Data;
}

// A zlib stream that collects its output in a string. Its state (some 300 KB that
// zlib clears on creation) is made once per thread and reset for each picture: made
// afresh, it cost more than the compression of a small picture.
class TDeflater {
public:
  TDeflater() {
    if (deflateInit2(&FStream, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  ~TDeflater() { deflateEnd(&FStream); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  void Start() {
    deflateReset(&FStream);
    FOutput.clear();
  }
  void Add(const unsigned char* Bytes, std::size_t Count) { Run(Bytes, Count, Z_NO_FLUSH); }
  std::string Finish() {
    Run(nullptr, 0, Z_FINISH);
    return std::move(FOutput);
  }

private:
  void Run(const unsigned char* Bytes, std::size_t Count, int Flush) {
    do {
      // zlib counts in unsigned int: hand over at most 1 GiB at a time.
      const std::size_t Piece = std::min<std::size_t>(Count, 1u << 30);
      FStream.next_in = const_cast<Bytef*>(Bytes);
      FStream.avail_in = uInt(Piece);
      Bytes += Piece;
      Count -= Piece;
      const int PieceFlush = Count == 0 ? Flush : Z_NO_FLUSH;
      int Result;
      do {
        unsigned char Buffer[16384];
        FStream.next_out = Buffer;
        FStream.avail_out = sizeof Buffer;
        Result = deflate(&FStream, PieceFlush);
        if (Result == Z_STREAM_ERROR)
          throw std::bad_alloc();
        FOutput.append(reinterpret_cast<char*>(Buffer), sizeof Buffer - FStream.avail_out);
      } while (FStream.avail_out == 0 || (PieceFlush == Z_FINISH && Result != Z_STREAM_END));
    } while (Count > 0);
  }

  z_stream FStream{};
  std::string FOutput;
};

// The zlib stream of all rows, each a filter byte (2, Up) and then every byte minus the
// byte above it (the row above the first counts as zeros).
// Precondition: the raster is not empty.
std::string CompressedRows(const TBitmap32& Bitmap) {
  assert(!Bitmap.Empty());
  const std::size_t Width = std::size_t(Bitmap.Width());
  std::vector<unsigned char> Row(1 + 4 * Width);
  Row[0] = 2;
  thread_local TDeflater Deflater;
  Deflater.Start();
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    const TColor32* Line = Bitmap.ScanLine(Y);
    const TColor32* Above = Y > 0 ? Bitmap.ScanLine(Y - 1) : nullptr;
    unsigned char* Out = Row.data() + 1;
    for (std::size_t X = 0; X < Width; ++X, Out += 4) {
      const TColor32 C = Line[X];
      const TColor32 U = Above ? Above[X] : 0;
      Out[0] = std::uint8_t(RedComponent(C) - RedComponent(U));
      Out[1] = std::uint8_t(GreenComponent(C) - GreenComponent(U));
      Out[2] = std::uint8_t(BlueComponent(C) - BlueComponent(U));
      Out[3] = std::uint8_t(AlphaComponent(C) - AlphaComponent(U));
    }
    Deflater.Add(Row.data(), Row.size());
  }
  return Deflater.Finish();
}

}  // namespace

std::string EncodePng(const TBitmap32& Bitmap) {
  if (Bitmap.Empty()) {
    const std::string Sides =
        std::to_string(Bitmap.Width()) + " x " + std::to_string(Bitmap.Height());
    throw EWriteError(
        "Bild mit " + Sides + " Pixeln ist zu klein für eine PNG-Datei (mindestens 1 x 1)", {}, 0,
        "a " + Sides + " picture is too small for a PNG file (at least 1 x 1)");
  }
  const std::string Compressed = CompressedRows(Bitmap);
  std::string Png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(Png, "IHDR", HeaderData(Bitmap));
  constexpr std::size_t LargestChunk = 1u << 30;
  for (std::size_t Start = 0; Start < Compressed.size(); Start += LargestChunk)
    AppendChunk(Png, "IDAT", std::string_view(Compressed).substr(Start, LargestChunk));
  AppendChunk(Png, "IEND", {});
  return Png;
}

}  // namespace quiltmark
