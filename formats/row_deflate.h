// TRowDeflater: a zlib stream (RFC 1950) of rows of picture data, made fast by looking
// only where such rows repeat themselves (TRowMatcher, row_match.h), greedily; each block
// of tokens is written in the shortest of its forms (TDeflateBlock, deflate_block.h).
//
// It is the fastest level's deflate of palette rows (deflate.h), where it makes fewer
// bytes than libdeflate's level 1 in a fraction of the time (quiltmark-bench's EncodePng
// cases, bench/size_bench.sh), and the deflate of every stream too long to be kept whole.
//
// A stream is made at once from bytes in memory (Compress) or from pieces (Start, Add,
// Finish), to the same bytes. Streaming keeps the bytes of the block in hand, which the
// stored form needs (at most MaxBlockBytes), and the rows the search looks back over.
//
// The object keeps its buffers from one stream to the next; it serves one thread at a
// time. Failures: std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "deflate_block.h"
#include "deflate_level.h"
#include "row_match.h"

namespace quiltmark {

class TRowDeflater {
public:
  // A block ends after this many tokens, or where its bytes reach MaxBlockBytes.
  static constexpr std::size_t BlockTokens = std::size_t(1) << 15;
  static constexpr std::size_t MaxBlockBytes = std::size_t(1) << 20;

  // The zlib stream of Count bytes, rows of RowBytes bytes each (the last may be short);
  // at the smallest level by TRowMatcher's closer search. Precondition: RowBytes >= 1.
  std::string Compress(const unsigned char* Bytes, std::size_t Count, std::size_t RowBytes,
                       TDeflateLevel Level = TDeflateLevel::Fastest);

  // Begins a stream of rows of RowBytes bytes, as for Compress.
  void Start(std::size_t RowBytes, TDeflateLevel Level = TDeflateLevel::Fastest);
  // The next Count bytes of the stream, which may end or begin inside a row.
  void Add(const unsigned char* Bytes, std::size_t Count);
  // The whole zlib stream of the bytes added since Start.
  std::string Finish();

private:
  void Begin(std::size_t RowBytes, TDeflateLevel Level);
  // Tokens for the bytes from FAt on of the Count bytes at Bytes, the last of the stream
  // where Final; otherwise up to where a match could reach past them. Blocks are written
  // as they fill, each from FBlockStart.
  void Deflate(const unsigned char* Bytes, std::size_t Count, bool Final);
  std::string End(std::uint32_t Adler);

  std::optional<TRowMatcher> FMatcher;
  TDeflateBlock FBlock;
  TBitWriter FOut;
  // Where streaming: the bytes kept, the stream's from FWindowStart on, and its checksum.
  std::vector<unsigned char> FWindow;
  std::size_t FWindowStart = 0;
  std::uint32_t FAdler = 1;
  // The next byte to code and the first of the block in hand, as places in the bytes at
  // hand (FWindow where streaming).
  std::size_t FAt = 0, FBlockStart = 0;
};

}  // namespace quiltmark
