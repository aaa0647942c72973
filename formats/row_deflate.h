// TRowDeflater: a zlib stream (RFC 1950) of rows of picture data, made fast by looking
// only where such rows repeat themselves: each byte is matched against the byte before
// it (runs of one index), the byte one row above (rows that repeat the row above,
// wholly or in stretches) and a pixel or two beside it, and where none of those matches,
// a pixel beside the byte two rows above (edges that slant a pixel every other row),
// greedily; the tokens are coded with Huffman codes made for them (or the fixed ones
// where those are shorter).
//
// It is the fastest level's deflate of palette rows (deflate.h): on identicon rows it made
// fewer bytes than libdeflate's level 1, which looks for matches everywhere, in a fraction
// of the time (measured over the texts name0...name999 at 64 and 256 px).
//
// The object keeps its buffers from one stream to the next; it serves one thread at a
// time. Failures: std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quiltmark {

class TRowDeflater {
public:
  // The zlib stream of Count bytes, rows of RowBytes bytes each (the last may be short).
  // Precondition: RowBytes >= 1.
  std::string Compress(const unsigned char* Bytes, std::size_t Count, std::size_t RowBytes);

private:
  void WriteBlock(bool Last);

  std::vector<std::uint32_t> FTokens;  // of the block in hand
  std::vector<std::uint32_t> FLiteralFrequencies, FDistanceFrequencies;
  std::string FOutput;
  std::uint64_t FBits = 0;
  unsigned FBitCount = 0;
};

}  // namespace quiltmark
