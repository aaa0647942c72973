// Every stream of the row deflater inflates, by zlib, to exactly the bytes it was
// given, whatever the bytes and the row length. The first two bytes of the input choose the row
// length; the rest are the rows.
#include <zlib.h>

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
  if (Size < 2)
    return 0;
  const std::size_t RowBytes = 1 + (std::size_t(Data[0]) | std::size_t(Data[1]) << 8);
  Data += 2, Size -= 2;
  static TRowDeflater Deflater;  // kept between inputs, as its users keep it
  CheckInflates(Deflater.Compress(Data, Size, RowBytes), Data, Size);
  return 0;
}
