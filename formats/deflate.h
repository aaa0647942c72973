// TDeflater: bytes into a zlib stream (RFC 1950), the form a PNG's image data takes.
//
// A stream of at most WholeLimit bytes is kept and compressed at once: by libdeflate at
// its level 1 (Fastest; for rows of palette indices our own TRowDeflater, row_deflate.h,
// instead) or 12 (Smallest). A longer one is streamed through TRowDeflater at the
// level, piece by piece, so that it is never held whole (libdeflate takes a stream only
// whole): rows of palette indices as rows, other bytes (a truecolour picture's rows) as
// rows of a 4-byte pixel.
//
// The object keeps its compressors and buffer from one stream to the next, since making
// them costs more than compressing a small picture; it serves one thread at a time.
// Failures: std::bad_alloc.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "deflate_level.h"

struct libdeflate_compressor;

namespace quiltmark {

class TRowDeflater;

class TDeflater {
public:
  static constexpr std::size_t WholeLimit = std::size_t(1) << 20;

  explicit TDeflater(TDeflateLevel Level);
  TDeflateLevel Level() const { return SmallestLevelBuilt ? FLevel : TDeflateLevel::Fastest; }
  ~TDeflater();
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  // The zlib stream of Count bytes at once. Precondition: Count <= WholeLimit.
  // RowBytes, where not 0, says that the bytes are rows of palette indices that long
  // (each after its filter byte), which the fastest level deflates by TRowDeflater.
  std::string Compress(const unsigned char* Bytes, std::size_t Count, std::size_t RowBytes = 0);

  // Begins a stream of Size bytes in all, rows of RowBytes as for Compress.
  void Start(std::size_t Size, std::size_t RowBytes = 0);
  void Add(const unsigned char* Bytes, std::size_t Count);
  // The whole zlib stream. Precondition: exactly Size bytes were added since Start.
  std::string Finish();

private:
  TDeflateLevel FLevel;
  bool FWhole = true;
  std::size_t FRowBytes = 0;
  std::vector<unsigned char> FInput;  // the stream so far, when kept whole
  libdeflate_compressor* FCompressor = nullptr;
  std::unique_ptr<TRowDeflater> FRows;
  std::vector<unsigned char> FBuffer;  // the output of a whole stream
};

}  // namespace quiltmark
