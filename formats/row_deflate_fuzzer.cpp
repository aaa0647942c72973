// Every stream of the row deflater inflates, by zlib, to exactly the bytes it was
// given, whatever the bytes and the row length, and streamed in pieces it is the same
// stream. The first two bytes of the input choose the row length, the third the pieces'
// size and the level; the rest are the rows.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "row_deflate.h"

using namespace quiltmark;

namespace {

// Aborts unless zlib inflates Stream to exactly the Size bytes of Data.
void CheckInflates(const std::string& Stream, const std::uint8_t* Data, std::size_t Size) {
  std::string Out(Size + 1, '\0');
  uLongf Length = uLongf(Out.size());
  const int Result =
      uncompress(reinterpret_cast<Bytef*>(Out.data()), &Length,
                 reinterpret_cast<const Bytef*>(Stream.data()), uLong(Stream.size()));
  if (Result != Z_OK || Length != Size || (Size > 0 && std::memcmp(Out.data(), Data, Size) != 0))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 3)
    return 0;
  const std::size_t RowBytes = 1 + (std::size_t(Data[0]) | std::size_t(Data[1]) << 8);
  const std::size_t Piece = 1 + std::size_t(Data[2] & 127) * 37;
  const TDeflateLevel Level = Data[2] & 128 ? TDeflateLevel::Smallest : TDeflateLevel::Fastest;
  Data += 3, Size -= 3;
  static TRowDeflater Deflater;  // kept between inputs, as its users keep it
  const std::string Stream = Deflater.Compress(Data, Size, RowBytes, Level);
  CheckInflates(Stream, Data, Size);
  Deflater.Start(RowBytes, Level);
  for (std::size_t At = 0; At < Size; At += Piece)
    Deflater.Add(Data + At, std::min(Piece, Size - At));
  if (Deflater.Finish() != Stream)
    std::abort();
  return 0;
}
