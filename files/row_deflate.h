// TRowDeflater: a zlib stream (RFC 1950) of rows of picture data, made fast by looking
// only where such rows repeat themselves: each byte is matched against the byte before
// it (runs of one index) and the byte one row above (rows that repeat the row above,
// wholly or in stretches), greedily, and the tokens are coded with Huffman codes made for
// them (or the fixed ones where those are shorter).
//
// It is the fastest level's deflate of palette rows (deflate.h): on identicon rows it made
// fewer bytes than libdeflate's level 1, which looks for matches everywhere, in less time
// (measured over the texts name0...name999 at 64 and 256 px).
//
// CompressSmallest is the smallest level's for small pictures (up to 16 KiB of rows):
// every match within reach, rounds of the cheapest path through them priced by the codes
// of the round before, and every way of sending the block's header. The shorter of its
// stream and libdeflate's level 12 is kept: with it (and the palette ordered by how often
// each colour is a literal) the smallest level's pictures of 64 px came to 520.7 bytes on
// average over name0...name999, against 525.2 with libdeflate's alone.
//
// The object keeps its buffers from one stream to the next; it serves one thread at a
// time. Failures: std::bad_alloc.
#pragma once

#include <array>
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

  // The same by the cheapest path through all matches within reach, for the smallest
  // level. Precondition: Count <= SmallestLimit (one block).
  static constexpr std::size_t SmallestLimit = std::size_t(1) << 14;
  std::string CompressSmallest(const unsigned char* Bytes, std::size_t Count);
  // How often each byte is a literal in the last stream of CompressSmallest.
  const std::array<std::uint32_t, 256>& Literals() const { return FLiterals; }

private:
  void Begin(const char (&Header)[3]);
  // The frequencies of the tokens in hand.
  void CountTokens();
  std::string End(const unsigned char* Bytes, std::size_t Count);
  // Writes the block of the tokens in hand, or with Measure only counts its bits.
  std::size_t WriteBlock(bool Last, bool Measure = false);

  std::vector<std::uint32_t> FTokens;  // of the block in hand
  std::vector<std::uint32_t> FLiteralFrequencies, FDistanceFrequencies;
  std::array<std::uint32_t, 256> FLiterals{};
  bool FThorough = false;  // every way of a block's header is tried
  std::string FOutput;
  std::uint64_t FBits = 0;
  unsigned FBitCount = 0;
};

}  // namespace quiltmark
