#include "deflate.h"

#include <libdeflate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace quiltmark {

namespace {

using TBytes = std::vector<unsigned char>;

// The bytes libdeflate's decompressor makes of a zlib stream of Expected bytes; empty
// with a note where it refuses the stream.
TBytes Decompressed(const std::string& Stream, std::size_t Expected) {
  const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> Decompressor(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  TBytes Out(Expected);
  std::size_t Length = 0;
  const libdeflate_result Result = libdeflate_zlib_decompress(
      Decompressor.get(), Stream.data(), Stream.size(), Out.data(), Out.size(), &Length);
  EXPECT_EQ(Result, LIBDEFLATE_SUCCESS);
  Out.resize(Result == LIBDEFLATE_SUCCESS ? Length : 0);
  return Out;
}

}  // namespace

// Each way to deflate gives a stream of the same bytes back: whole and streamed, at
// either level, as rows of palette indices or as other bytes; streams longer than
// WholeLimit are never kept whole.
TEST(Deflater, EveryWayGivesBackTheBytes) {
  std::mt19937 Random(7);
  TBytes Noise(std::size_t(16) << 10);
  for (unsigned char& Byte : Noise)
    Byte = static_cast<unsigned char>(Random());
  // Rows of 33 bytes: a filter byte, then two colours whose border moves a byte a row.
  const auto Rows = [](std::size_t Count) {
    TBytes Bytes;
    for (std::size_t Y = 0; Y < Count; ++Y) {
      Bytes.push_back(0);
      for (std::size_t X = 0; X < 32; ++X)
        Bytes.push_back(X < (Y * 3) % 32 ? 1 : X == (Y * 3) % 32 ? 2 : 3);
    }
    return Bytes;
  };
  TBytes RowsThenNoise = Rows(40);
  RowsThenNoise.insert(RowsThenNoise.end(), Noise.begin(), Noise.begin() + 3000);
  TBytes LongRowsWithNoise = Rows(TDeflater::WholeLimit / 33 + 1000);
  std::copy(Noise.begin(), Noise.end(), LongRowsWithNoise.begin() + 500000);
  const struct {
    const char* Name;
    TBytes Bytes;
  } Cases[] = {{"empty", {}},
               {"one byte", {42}},
               {"a run longer than a match", TBytes(1000, 0x55)},
               {"rows", Rows(40)},
               {"rows, then noise", RowsThenNoise},
               {"noise", Noise},
               {"as long as a whole stream may be", TBytes(TDeflater::WholeLimit, 7)},
               {"longer, streamed", LongRowsWithNoise}};
  for (const TDeflateLevel Level : {TDeflateLevel::Fastest, TDeflateLevel::Smallest}) {
    TDeflater Deflater(Level);
    for (const auto& Case : Cases) {
      for (const std::size_t RowBytes : {std::size_t(0), std::size_t(33)}) {
        SCOPED_TRACE(std::string(Case.Name) + ", " + std::string(NameOf(Level)) + ", rows of " +
                     std::to_string(RowBytes));
        const TBytes& Bytes = Case.Bytes;
        if (Bytes.size() <= TDeflater::WholeLimit) {
          const std::string Whole = Deflater.Compress(Bytes.data(), Bytes.size(), RowBytes);
          EXPECT_EQ(Decompressed(Whole, Bytes.size()), Bytes);
        }
        Deflater.Start(Bytes.size(), RowBytes);
        for (std::size_t At = 0; At < Bytes.size(); At += 33)
          Deflater.Add(Bytes.data() + At, std::min<std::size_t>(33, Bytes.size() - At));
        EXPECT_EQ(Decompressed(Deflater.Finish(), Bytes.size()), Bytes);
      }
    }
  }
}

}  // namespace quiltmark
