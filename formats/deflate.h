// TDeflater: bytes into a zlib stream (RFC 1950), the form a PNG's image data takes.
//
// A stream of at most WholeLimit bytes is kept and compressed at once by libdeflate,
// whose level 1 gave 8% fewer bytes than zlib's on identicon rows at no more time; a
// longer one is streamed through zlib piece by piece, so that it is never held whole.
// Level picks speed or size: Fastest is libdeflate's level 1 (zlib's 1 when streaming),
// or for rows of palette indices our own TRowDeflater (row_deflate.h); Smallest is
// libdeflate's 12 (zlib's 9), and for a stream of at most SqueezeLimit bytes Squeeze also
// has zopfli's cheapest path, far slower and on identicon rows some 0.5% smaller still.
//
// The object keeps its compressors and buffer from one stream to the next, since making
// them costs more than compressing a small picture; it serves one thread at a time.
// Failures: std::bad_alloc.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

  // The largest stream that Squeeze takes: zopfli's time grows faster than its input
  // (at five rounds some 6 ms for a picture's rows at 64 px, 30 at 128, 200 at 256).
  static constexpr std::size_t SqueezeLimit = std::size_t(16) << 10;
  // The zlib stream of Count bytes at once along zopfli's cheapest path (five rounds), in
  // one block or two, each with codes of its own; for the caller to keep where it is
  // shorter than Compress's. Compress's own where the build has no smallest level.
  // Precondition: Count <= SqueezeLimit.
  std::string Squeeze(const unsigned char* Bytes, std::size_t Count);

  // Begins a stream of Size bytes in all, rows of RowBytes as for Compress.
  void Start(std::size_t Size, std::size_t RowBytes = 0);
  void Add(const unsigned char* Bytes, std::size_t Count);
  // The whole zlib stream. Precondition: exactly Size bytes were added since Start.
  std::string Finish();

private:
  struct TZlib;
  void Stream(const unsigned char* Bytes, std::size_t Count, bool Last);

  TDeflateLevel FLevel;
  bool FWhole = true;
  std::size_t FRowBytes = 0;
  std::vector<unsigned char> FInput;  // the stream so far, when kept whole
  libdeflate_compressor* FCompressor = nullptr;
  std::unique_ptr<TRowDeflater> FRows;
  std::unique_ptr<TZlib> FZlib;
  std::string FOutput;
  std::vector<unsigned char> FBuffer;  // the output of a whole stream
};

}  // namespace quiltmark
