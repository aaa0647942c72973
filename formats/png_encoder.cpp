#include "png_encoder.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include "crc32.h"
#include "png_filters.h"
#include "png_palette.h"
#include "stream_errors.h"

namespace quiltmark {

namespace {

void PutBigEndian32(std::string& Out, std::uint32_t Value) {
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Out += char(Value >> Shift & 0xFF);
}

// One chunk: length, type, data, and the CRC of type and data.
// Precondition: Data.size() < 2^31, the largest length PNG allows.
void AppendChunk(std::string& Png, const char (&Type)[5], std::string_view Data) {
  assert(Data.size() <= 0x7FFFFFFFu);
  PutBigEndian32(Png, std::uint32_t(Data.size()));
  const std::size_t TypeStart = Png.size();
  Png.append(Type, 4);
  Png.append(Data);
  PutBigEndian32(Png, Crc32(0, Png.data() + TypeStart, 4 + Data.size()));
}

std::string HeaderData(const TBitmap32& Bitmap, int Depth, int ColourType) {
  std::string Data;
  PutBigEndian32(Data, std::uint32_t(Bitmap.Width()));
  PutBigEndian32(Data, std::uint32_t(Bitmap.Height()));
  Data += char(Depth);       // bits per channel, or per palette index
  Data += char(ColourType);  // 3 palette, 6 red, green, blue, alpha
  Data += char(0);           // deflate
  Data += char(0);           // the five standard row filters
  Data += char(0);           // not interlaced
  return Data;
}

// The widest picture whose rows the fastest level leaves at a byte an index.
constexpr std::size_t ByteRowsUpTo = 64;

// The most bytes of rows on which the smallest level also tries the four row filters
// (a picture of 128 x 128 at a byte an index); EncodePngSmallest/<side> measures the cost.
constexpr std::size_t FilteredRowsLimit = std::size_t(16) << 10;

// The indices of row Y of Bitmap into Out, from AboveIndices, those of the row above,
// where there is one. False past 256 colours.
bool MapRow(TPalette& Palette, const TBitmap32& Bitmap, std::size_t Y,
            const std::uint8_t* AboveIndices, std::uint8_t* Out) {
  const TColor32* Line = Bitmap.ScanLine(int(Y));
  const std::size_t Width = std::size_t(Bitmap.Width());
  return Y == 0 ? Palette.MapRow(Line, Width, Out)
                : Palette.MapRowBelow(Line, Bitmap.ScanLine(int(Y) - 1), AboveIndices, Width, Out);
}

// The palette and, where a colour is not opaque, the alphas up to the last such.
void AppendPaletteChunks(std::string& Png, const TPalette& Palette) {
  std::string Colours, Alphas;
  std::size_t Translucent = 0;
  for (int I = 0; I < Palette.Count(); ++I) {
    const TColor32 C = Palette.Colour(I);
    Colours += char(RedComponent(C));
    Colours += char(GreenComponent(C));
    Colours += char(BlueComponent(C));
    Alphas += char(AlphaComponent(C));
    if (AlphaComponent(C) != 255)
      Translucent = std::size_t(I) + 1;
  }
  AppendChunk(Png, "PLTE", Colours);
  if (Translucent > 0)
    AppendChunk(Png, "tRNS", std::string_view(Alphas).substr(0, Translucent));
}

// Each row with the up filter: most rows of a picture repeat the row above.
void AddRgbaRows(TDeflater& Deflater, const TBitmap32& Bitmap) {
  const std::size_t Width = std::size_t(Bitmap.Width());
  std::vector<unsigned char> Row(1 + 4 * Width);
  Row[0] = 2;
  Deflater.Start(Row.size() * std::size_t(Bitmap.Height()));
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    UpFilterRgbaRow(Bitmap.ScanLine(Y), Y > 0 ? Bitmap.ScanLine(Y - 1) : nullptr, Width,
                    Row.data() + 1);
    Deflater.Add(Row.data(), Row.size());
  }
}

}  // namespace

TPngEncoder::TPngEncoder(TDeflateLevel Level)
    : FDeflater(Level), FPalette(std::make_unique<TPalette>()) {}

TPngEncoder::~TPngEncoder() = default;

// The image data of a palette picture, or none past 256 colours. Rows: filter 0 (none),
// then the packed indices. Where the rows at a byte an index fit the deflater's whole
// stream, they are made once and packed in place; otherwise each row is made twice, once
// for the palette and once to be packed and streamed, so that no more than a few rows
// are held.
std::optional<std::string> TPngEncoder::IndexedData(const TBitmap32& Bitmap, int& Depth) {
  const std::size_t Width = std::size_t(Bitmap.Width()), Height = std::size_t(Bitmap.Height());
  const std::size_t Stride = Width + 1;
  TPalette& Palette = *FPalette;
  Palette.Clear();
  std::vector<std::uint8_t>& Rows = FRows;
  if (Stride * Height <= TDeflater::WholeLimit) {
    Rows.resize(Stride * Height);
    if (!Palette.MapRows(Bitmap.Bits(), Bitmap.Stride(), Width, Height, Rows.data() + 1, Stride))
      return std::nullopt;
    Depth = DepthFor(Palette.Count());
    // Short rows keep a byte an index at the fastest level: they deflate to fewer bytes
    // so (the two pixels of a packed byte pair up differently from row to row where a
    // byte each repeats), and it saves the packing.
    if (FDeflater.Level() == TDeflateLevel::Fastest && Width <= ByteRowsUpTo)
      Depth = 8;
    std::string Data = FDeflater.Level() == TDeflateLevel::Smallest
                           ? SmallestRows(Width, Height, Depth)
                           : PackedRows(Rows.data(), Width, Height, Depth, Rows.data());
    if (Rows.capacity() > TDeflater::WholeLimit / 4)
      std::vector<std::uint8_t>().swap(Rows);
    if (FPacked.capacity() > TDeflater::WholeLimit / 4)
      std::vector<std::uint8_t>().swap(FPacked);
    return Data;
  }
  // Two rows of indices, this one and the one above, and the packed row.
  Rows.assign(3 * Stride, 0);
  std::uint8_t* Indices[2] = {Rows.data(), Rows.data() + Stride};
  std::uint8_t* Packed = Rows.data() + 2 * Stride;
  const auto Map = [&](std::size_t Y) {
    return MapRow(Palette, Bitmap, Y, Indices[(Y + 1) % 2], Indices[Y % 2]);
  };
  for (std::size_t Y = 0; Y < Height; ++Y)
    if (!Map(Y))
      return std::nullopt;
  Depth = DepthFor(Palette.Count());
  const std::size_t RowBytes = RowBytesAt(Width, Depth);
  FDeflater.Start(RowBytes * Height, RowBytes);
  for (std::size_t Y = 0; Y < Height; ++Y) {
    Map(Y);
    PackIndices(Indices[Y % 2], Width, Depth, Packed + 1);
    FDeflater.Add(Packed, RowBytes);
  }
  std::vector<std::uint8_t>().swap(Rows);
  return FDeflater.Finish();
}

// Rows of a byte an index, each after its filter byte, packed at Depth into Out (which
// may be Rows itself), deflated.
std::string TPngEncoder::PackedRows(const std::uint8_t* Rows, std::size_t Width, std::size_t Height,
                                    int Depth, std::uint8_t* Out) {
  PackRows(Rows, Width, Height, Depth, Out);
  const std::size_t RowBytes = RowBytesAt(Width, Depth);
  return FDeflater.Compress(Out, RowBytes * Height, RowBytes);
}

// The smallest level tries the rows at Depth and at a byte an index, with the palette in
// the order the colours first appear and along the blend of the picture's two colours, and
// at a byte an index also by how many pixels each colour has and by luminance: the fewest
// deflated bytes win (the first tried at a tie), then the winner's rows with each filter.
// A byte an index keeps the pixels of a byte from pairing up differently from run to run;
// along the blend, the lengths of the literals' codes rise and fall in runs, which the
// block's header sends in fewer bits. The order also says which colour shares its index 0
// with the rows' filter bytes, so that runs of it go on from one row into the next.
// bench/size_bench.sh's smallest column and quiltmark-bench's EncodePngSmallest cases
// measure it.
std::string TPngEncoder::SmallestRows(std::size_t Width, std::size_t Height, int& Depth) {
  const std::size_t Stride = Width + 1;
  const TPalette& Palette = *FPalette;
  const int Count = Palette.Count();
  std::array<std::uint8_t, 256> FirstSeen;
  std::iota(FirstSeen.begin(), FirstSeen.end(), std::uint8_t(0));
  const auto OrderedBy = [&](const auto& Before) {
    std::array<std::uint8_t, 256> Order = FirstSeen, NewIndex{};
    std::stable_sort(Order.begin(), Order.begin() + Count, Before);
    for (int I = 0; I < Count; ++I)
      NewIndex[Order[std::size_t(I)]] = std::uint8_t(I);
    return NewIndex;
  };
  std::array<std::size_t, 256> Pixels{};
  for (std::size_t Y = 0; Y < Height; ++Y)
    for (std::size_t X = 1; X <= Width; ++X)
      ++Pixels[FRows[Y * Stride + X]];
  const auto Luminance = [&](std::uint8_t Index) {
    const TColor32 C = Palette.Colour(Index);
    return AlphaComponent(C) * 1000 +
           (299 * RedComponent(C) + 587 * GreenComponent(C) + 114 * BlueComponent(C)) / 255;
  };
  // Each order as the new index of each colour's first-seen one.
  const std::array<std::uint8_t, 256> Orders[] = {
      FirstSeen, Palette.BlendOrder(),
      OrderedBy([&](std::uint8_t A, std::uint8_t B) { return Pixels[A] > Pixels[B]; }),
      OrderedBy([&](std::uint8_t A, std::uint8_t B) { return Luminance(A) < Luminance(B); })};
  const std::size_t PackedOrders = 2;  // only these are tried at Depth too

  std::string Best;
  int BestDepth = Depth;
  std::size_t BestOrder = 0;
  std::array<std::uint8_t, 256> Current = FirstSeen;  // the rows' order now
  const auto Relabel = [&](const std::array<std::uint8_t, 256>& Order) {
    std::array<std::uint8_t, 256> Change{};
    for (int I = 0; I < Count; ++I)
      Change[Current[std::size_t(I)]] = Order[std::size_t(I)];
    for (std::size_t Y = 0; Y < Height; ++Y)
      for (std::uint8_t *Index = FRows.data() + Y * Stride + 1, *End = Index + Width; Index != End;
           ++Index)
        *Index = Change[*Index];
    Current = Order;
  };
  // The rows in the order at Form, and their bytes.
  const auto Rows = [&](std::size_t Order, int Form) {
    if (Current != Orders[Order])
      Relabel(Orders[Order]);
    const std::size_t Bytes = RowBytesAt(Width, Form) * Height;
    if (Form < 8)
      FPacked.resize(Bytes);
    std::uint8_t* Out = Form < 8 ? FPacked.data() : FRows.data();
    PackRows(FRows.data(), Width, Height, Form, Out);
    return std::span(Out, Bytes);
  };
  for (std::size_t Order = 0; Order < std::size(Orders); ++Order) {
    if (std::find(Orders, Orders + Order, Orders[Order]) != Orders + Order)
      continue;  // tried already
    const bool Packed = Depth < 8 && Order < PackedOrders;
    const int Forms[] = {Depth, 8};
    for (const int Form : std::span(Forms + (Packed ? 0 : 1), Packed ? 2 : 1)) {
      const std::span<std::uint8_t> Bytes = Rows(Order, Form);
      std::string Data = FDeflater.Compress(Bytes.data(), Bytes.size(), RowBytesAt(Width, Form));
      if (Best.empty() || Data.size() < Best.size()) {
        Best = std::move(Data);
        BestDepth = Form;
        BestOrder = Order;
      }
    }
  }
  // The best rows also with each filter, where they are short: on longer rows the four
  // more deflates cost more than they save, and the level's time would grow with them.
  const std::size_t RowBytes = RowBytesAt(Width, BestDepth);
  if (RowBytes * Height <= FilteredRowsLimit) {
    const std::span<std::uint8_t> Bytes = Rows(BestOrder, BestDepth);
    std::vector<std::uint8_t> Filtered(Bytes.size());
    for (int Filter = 1; Filter <= 4; ++Filter) {
      FilterRows(Bytes.data(), RowBytes, Height, Filter, Filtered.data());
      if (std::string Data = FDeflater.Compress(Filtered.data(), Filtered.size());
          Data.size() < Best.size())
        Best = std::move(Data);
    }
  }
  if (BestOrder != 0)
    FPalette->Reorder(Orders[BestOrder]);
  Depth = BestDepth;
  return Best;
}

std::string TPngEncoder::Encode(const TBitmap32& Bitmap) {
  if (Bitmap.Empty())
    throw PictureTooSmallError(Bitmap.Width(), Bitmap.Height(), "PNG");
  std::string Png("\x89PNG\r\n\x1a\n", 8);
  int Depth = 8;
  std::optional<std::string> Compressed = IndexedData(Bitmap, Depth);
  if (Compressed) {
    AppendChunk(Png, "IHDR", HeaderData(Bitmap, Depth, 3));
    AppendPaletteChunks(Png, *FPalette);
  } else {
    AppendChunk(Png, "IHDR", HeaderData(Bitmap, 8, 6));
    AddRgbaRows(FDeflater, Bitmap);
    Compressed = FDeflater.Finish();
  }
  constexpr std::size_t LargestChunk = 1u << 30;
  for (std::size_t Start = 0; Start < Compressed->size(); Start += LargestChunk)
    AppendChunk(Png, "IDAT", std::string_view(*Compressed).substr(Start, LargestChunk));
  AppendChunk(Png, "IEND", {});
  return Png;
}

std::string EncodePng(const TBitmap32& Bitmap, TDeflateLevel Level) {
  return TPngEncoder(Level).Encode(Bitmap);
}

}  // namespace quiltmark
