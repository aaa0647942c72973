#include "row_deflate.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace quiltmark {

namespace {

using TBytes = std::vector<unsigned char>;

// The bytes zlib's inflate makes of a stream, or a note of why it refused it.
std::string Inflated(const std::string& Stream, std::size_t Expected) {
  std::string Out(Expected + 1, '\0');
  uLongf Length = uLongf(Out.size());
  const int Result =
      uncompress(reinterpret_cast<Bytef*>(Out.data()), &Length,
                 reinterpret_cast<const Bytef*>(Stream.data()), uLong(Stream.size()));
  if (Result != Z_OK)
    return "zlib error " + std::to_string(Result);
  Out.resize(Length);
  return Out;
}

// Rows of indices as a picture has them: a filter byte, then runs of a background and
// a figure whose edges slant by Slope bytes a row, with a blend of each at the edge.
// With Every = 2 the edge moves by Slope bytes every other row instead, and the blends
// take turns as they do there.
TBytes SlantedRows(std::size_t RowBytes, std::size_t Rows, int Slope, std::size_t Every = 1) {
  TBytes Bytes;
  for (std::size_t Y = 0; Y < Rows; ++Y) {
    Bytes.push_back(0);
    const std::size_t Left = (RowBytes / 4 + Y / Every * std::size_t(Slope)) % (RowBytes - 1);
    const std::size_t Blend = Every == 1 ? Y % 7 : Y % Every;
    for (std::size_t X = 1; X < RowBytes; ++X)
      Bytes.push_back(X < Left ? 0 : X == Left ? std::uint8_t(2 + Blend) : 1);
  }
  return Bytes;
}

TBytes Noise(std::size_t Count) {
  TBytes Bytes(Count);
  std::uint32_t State = 2463534242u;
  for (unsigned char& B : Bytes) {
    State ^= State << 13, State ^= State >> 17, State ^= State << 5;
    B = std::uint8_t(State);
  }
  return Bytes;
}

}  // namespace

TBytes Joined(std::initializer_list<TBytes> Parts) {
  TBytes Bytes;
  for (const TBytes& Part : Parts)
    Bytes.insert(Bytes.end(), Part.begin(), Part.end());
  return Bytes;
}

// Every stream inflates to its bytes, at either level's search, at once and streamed in
// pieces of any size, to the same bytes: the short ones, runs longer than a match, edges that slant
// (the matches beside the row above), rows too long for the row above to be in reach, noise of many
// blocks (stored: no longer than its bytes and each block's five), blocks of each form
// one after another, and runs whose blocks end at their bytes' limit, not their tokens'.
TEST(RowDeflater, ZlibInflatesEveryStreamToItsBytes) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::size_t RowBytes;
    std::size_t LargestSize;  // of the stream, to see that the matches are found
  } Cases[] = {
      {"one byte", {7}, 1, 20},
      {"two short rows", {0, 3, 0, 3}, 2, 20},
      {"a run of 1000", TBytes(1000, 5), 1000, 30},
      {"rows of 8 repeating", SlantedRows(8, 50, 0), 8, 100},
      {"edges slanting by 1", SlantedRows(65, 64, 1), 65, 400},
      {"edges slanting by 2", SlantedRows(129, 256, 2), 129, 1600},
      {"edges slanting by 1 every other row", SlantedRows(65, 128, 1, 2), 65, 100000},
      {"rows wider than the window", SlantedRows(40000, 4, 1), 40000, 400},
      {"noise", Noise(300000), 1000, 300000 + 10 * 5 + 6},
      {"rows, noise, rows",
       Joined({SlantedRows(65, 600, 1), Noise(40000), SlantedRows(65, 600, 1)}), 65, 40000 + 5000},
      {"runs past a block's bytes", TBytes(3 * TRowDeflater::MaxBlockBytes + 5, 9), 4000, 20000},
  };
  TRowDeflater Deflater;
  for (const TCase& Case : Cases) {
    for (const TDeflateLevel Level : {TDeflateLevel::Fastest, TDeflateLevel::Smallest}) {
      SCOPED_TRACE(std::string(Case.Name) + ", " + std::string(NameOf(Level)));
      const TBytes& Bytes = Case.Bytes;
      const std::string Stream =
          Deflater.Compress(Bytes.data(), Bytes.size(), Case.RowBytes, Level);
      EXPECT_EQ(Inflated(Stream, Bytes.size()), std::string(Bytes.begin(), Bytes.end()));
      EXPECT_LE(Stream.size(), Case.LargestSize);
      for (const std::size_t Piece :
           {std::size_t(1), std::size_t(255), Case.RowBytes, std::size_t(100000), Bytes.size()}) {
        if (Piece == 1 && Bytes.size() > 100000)
          continue;  // a byte at a time takes long under the sanitizers
        SCOPED_TRACE("pieces of " + std::to_string(Piece));
        Deflater.Start(Case.RowBytes, Level);
        for (std::size_t At = 0; At < Bytes.size(); At += Piece)
          Deflater.Add(Bytes.data() + At, std::min(Piece, Bytes.size() - At));
        EXPECT_EQ(Deflater.Finish(), Stream);
      }
    }
  }
}

}  // namespace quiltmark
