// Storing a raster as a PNG file, every pixel exactly as the raster holds it (straight,
// not premultiplied, alpha).
//
// A raster of at most 256 colours, as identicons are (blends of two colours: at most 32
// in 1,000 pictures), becomes a palette picture at the smallest bit depth that holds its colours
// (1, 2, 4 or 8 bits a pixel; 8 at the fastest level for pictures of at most 64 pixels
// across, which deflate smaller so), each colour's alpha in a tRNS chunk where one is not
// opaque; a raster of more colours becomes 8-bit RGBA. Rows are stored unfiltered at the
// fastest level: on identicon indices no one filter for all pictures gave fewer bytes
// after deflate (measured over 1,000 pictures at 64 and 256 px). The smallest level also
// tries each filter on its best rows, and keeps the shortest. It is done here rather than
// through an image library's general writer because Qt's took about ten times as long
// for a 256 x 256 picture.
//
// Deflate is TDeflater's (deflate.h): for pictures whose rows fit in its whole-stream
// limit, TRowDeflater (row_deflate.h) at Fastest and libdeflate's at Smallest;
// TRowDeflater's streaming one above that. The level picks speed or size, for the same
// pixels: Fastest is the default; Smallest also tries a byte an index, other palette
// orders and the row filters, for fewer bytes at many times the time (bench/size_bench.sh
// and quiltmark-bench's EncodePng and EncodePngSmallest cases measure both).
//
// TPngEncoder owns the compressor, the palette's table and the rows of indices, made once
// and reused (rows of more than TDeflater::WholeLimit bytes are not kept): one object
// serves one thread at a time. A render context (identicon_file.h) holds its
// own; ThreadPngEncoder is the one per thread and level that EncodePng and the
// context-free calls reuse, a fixed size whatever the picture's: made afresh for each
// picture, an encoder added 3 us to a 64 px picture's 24 and 0.7 ms to a 256 px
// picture's 0.34 (first touch of the memory), more than the work itself.
// The bytes go to a file by the whole-file replacement (ReplaceFileWith in
// replacing_file.h).
//
// An empty raster has no PNG form (the format needs at least one pixel): encoding
// refuses it with EWriteError. Out of memory is std::bad_alloc.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bitmap32.h"
#include "deflate.h"

namespace quiltmark {

class TPalette;

class TPngEncoder {
public:
  explicit TPngEncoder(TDeflateLevel Level = TDeflateLevel::Fastest);
  ~TPngEncoder();
  TPngEncoder(const TPngEncoder&) = delete;
  TPngEncoder& operator=(const TPngEncoder&) = delete;

  std::string Encode(const TBitmap32& Bitmap);

private:
  std::optional<std::string> IndexedData(const TBitmap32& Bitmap, int& Depth);
  std::string PackedRows(const std::uint8_t* Rows, std::size_t Width, std::size_t Height, int Depth,
                         std::uint8_t* Out);
  std::string SmallestRows(std::size_t Width, std::size_t Height, int& Depth);

  TDeflater FDeflater;
  std::unique_ptr<TPalette> FPalette;
  std::vector<std::uint8_t> FRows;    // rows of palette indices, a byte each
  std::vector<std::uint8_t> FPacked;  // the same packed, where the smallest level tries both
};

TPngEncoder& ThreadPngEncoder(TDeflateLevel Level);
std::string EncodePng(const TBitmap32& Bitmap, TDeflateLevel Level = TDeflateLevel::Fastest);

}  // namespace quiltmark
