#include "deflate.h"

#include <libdeflate.h>

#include <gtest/gtest.h>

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

// Each way to deflate gives a stream of the same bytes back: whole at either level, as
// rows at the fastest, and zopfli's at the smallest (in one block or two), up to the
// longest stream it takes.
TEST(Deflater, EveryWayGivesBackTheBytes) {
  std::mt19937 Random(7);
  TBytes Noise(std::size_t(16) << 10);
  for (unsigned char& Byte : Noise)
    Byte = static_cast<unsigned char>(Random());
  // Rows of 33 bytes: a filter byte, then two colours whose border moves a byte a row.
  TBytes Rows;
  for (std::size_t Y = 0; Y < 40; ++Y) {
    Rows.push_back(0);
    for (std::size_t X = 0; X < 32; ++X)
      Rows.push_back(X < (Y * 3) % 32 ? 1 : X == (Y * 3) % 32 ? 2 : 3);
  }
  // Two parts unlike each other, which zopfli's stream sends as two blocks.
  TBytes RowsThenNoise = Rows;
  RowsThenNoise.insert(RowsThenNoise.end(), Noise.begin(), Noise.begin() + 3000);
  const struct {
    const char* Name;
    TBytes Bytes;
  } Cases[] = {{"empty", {}},
               {"one byte", {42}},
               {"a run longer than a match", TBytes(1000, 0x55)},
               {"rows", Rows},
               {"rows, then noise", RowsThenNoise},
               {"noise as long as zopfli takes", Noise}};
  TDeflater Fastest(TDeflateLevel::Fastest), Smallest(TDeflateLevel::Smallest);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TBytes& Bytes = Case.Bytes;
    EXPECT_EQ(Decompressed(Fastest.Compress(Bytes.data(), Bytes.size()), Bytes.size()), Bytes);
    EXPECT_EQ(Decompressed(Fastest.Compress(Bytes.data(), Bytes.size(), 33), Bytes.size()), Bytes);
    EXPECT_EQ(Decompressed(Smallest.Compress(Bytes.data(), Bytes.size()), Bytes.size()), Bytes);
  }
}

}  // namespace quiltmark
