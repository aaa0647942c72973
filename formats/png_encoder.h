// Storing a raster as a PNG file, every pixel exactly as the raster holds it (straight,
// not premultiplied, alpha).
//
// A raster of at most 256 colours, as identicons are (blends of two colours), becomes a
// palette picture at the smallest bit depth that holds its colours (1, 2, 4 or 8 bits a
// pixel; 8 at the fastest level for pictures of at most 64 pixels across, which deflate
// smaller so), each colour's alpha in a tRNS chunk where one is not opaque; a raster of
// more colours becomes 8-bit RGBA. The palette and the packing of its indices are
// png_palette.h's, the row filters png_filters.h's. Rows are stored unfiltered at the
// fastest level: on identicon indices no one filter gives fewer bytes after deflate for
// all pictures. The smallest level also tries each filter on its best rows where they are
// short, and keeps the shortest. It is done here rather than through an image library's
// general writer, which takes many times as long for the same picture.
//
// Deflate is TDeflater's (deflate.h), which picks its compressor by the level and by the
// length of the rows. The level picks speed or size, for the same pixels: Fastest is the
// default; Smallest also tries a byte an index, other palette orders and on short rows the
// row filters, for smaller files at far more time. bench/size_bench.sh measures the bytes,
// the cases EncodePng/<side> and EncodePngSmallest/<side> of bench/render_bench.cpp the
// time.
//
// TPngEncoder owns the compressor, the palette's table and the rows of indices, made once
// and reused (rows of more than TDeflater::WholeLimit bytes are not kept): one object
// serves one thread at a time. Whoever encodes many pictures keeps one, as a render
// context (identicon_file.h) does, since making them costs more than encoding a small
// picture (EncodePngPerCall/<side> against EncodePng/<side>); EncodePng makes one for the
// call. The bytes go to a file by the whole-file replacement (ReplaceFileWith in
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

// The PNG of Bitmap by an encoder made for this call alone.
std::string EncodePng(const TBitmap32& Bitmap, TDeflateLevel Level = TDeflateLevel::Fastest);

}  // namespace quiltmark
