#include "png_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixel_loops.h"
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
  PutBigEndian32(Png, libdeflate_crc32(0, Png.data() + TypeStart, 4 + Data.size()));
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

}  // namespace

// The colours of a raster of at most 256 of them, in the order they first appear (row
// after row, left to right), and each colour's index by an open-addressed table four
// times the palette's largest size.
class TPalette {
public:
  void Clear() {
    for (int I = 0; I < FCount; ++I)
      FSlots[FSlotOf[std::size_t(I)]].Index = Empty;
    FCount = 0;
  }

  // The index of each pixel of Line, one byte each, into Out, adding the colours not
  // seen before; false past 256 colours. Above is the row above Line (null for the
  // first row) and AboveIndices its indices, which Out may not overlap: where pixels
  // repeat those above, so do their indices, and only the others are looked up, 64 at a
  // time by a mask of them, a colour the same as the one looked up before not again.
  bool MapRow(const TColor32* Line, const TColor32* Above, const std::uint8_t* AboveIndices,
              std::size_t Width, std::uint8_t* Out) {
    TColor32 Last = 0;
    int Index = -1;  // of Last; none yet
    const auto Map = [&](std::size_t X) {
      if (Index < 0 || Line[X] != Last) {
        Last = Line[X];
        if ((Index = Add(Last)) < 0)
          return false;
      }
      Out[X] = std::uint8_t(Index);
      return true;
    };
    if (!Above) {
      for (std::size_t X = 0; X < Width; ++X)
        if (!Map(X))
          return false;
      return true;
    }
    std::memcpy(Out, AboveIndices, Width);
    for (std::size_t Start = 0; Start < Width; Start += 64)
      for (std::uint64_t Differ = DifferingPixels(Line + Start, Above + Start,
                                                  std::min<std::size_t>(64, Width - Start));
           Differ != 0; Differ &= Differ - 1)
        if (!Map(Start + std::size_t(std::countr_zero(Differ))))
          return false;
    return true;
  }

  int Count() const { return FCount; }
  TColor32 Colour(int Index) const { return FColours[std::size_t(Index)]; }

  // The new index of each colour for a palette that runs along the line between the two
  // colours farthest apart (as points of alpha, red, green and blue), from the first of
  // them to appear; colours equally far along keep their order.
  std::array<std::uint8_t, 256> BlendOrder() const {
    const auto Channel = [](TColor32 C, int Shift) { return std::int64_t(C >> Shift & 0xFF); };
    const auto Dot = [&](TColor32 A0, TColor32 A1, TColor32 B0, TColor32 B1) {
      std::int64_t Sum = 0;
      for (int Shift = 0; Shift < 32; Shift += 8)
        Sum +=
            (Channel(A1, Shift) - Channel(A0, Shift)) * (Channel(B1, Shift) - Channel(B0, Shift));
      return Sum;
    };
    int From = 0, To = 0;
    std::int64_t Farthest = -1;
    for (int A = 0; A < FCount; ++A)
      for (int B = A + 1; B < FCount; ++B)
        if (const std::int64_t D = Dot(Colour(A), Colour(B), Colour(A), Colour(B)); D > Farthest) {
          Farthest = D;
          From = A;
          To = B;
        }
    std::array<std::uint8_t, 256> Order;
    std::array<std::int64_t, 256> Along;
    for (int I = 0; I < FCount; ++I) {
      Order[std::size_t(I)] = std::uint8_t(I);
      Along[std::size_t(I)] = Dot(Colour(From), Colour(I), Colour(From), Colour(To));
    }
    std::stable_sort(Order.begin(), Order.begin() + FCount,
                     [&](std::uint8_t A, std::uint8_t B) { return Along[A] < Along[B]; });
    std::array<std::uint8_t, 256> NewIndex{};
    for (int I = 0; I < FCount; ++I)
      NewIndex[Order[std::size_t(I)]] = std::uint8_t(I);
    return NewIndex;
  }

  // Gives each colour its new index. Precondition: NewIndex is a permutation of the
  // indices.
  void Reorder(const std::array<std::uint8_t, 256>& NewIndex) {
    std::array<TColor32, 256> Colours;
    for (int I = 0; I < FCount; ++I)
      Colours[NewIndex[std::size_t(I)]] = FColours[std::size_t(I)];
    FColours = Colours;
    for (Slot& S : FSlots)
      if (S.Index != Empty)
        S.Index = NewIndex[std::size_t(S.Index)];
  }

private:
  static constexpr std::int16_t Empty = -1;
  struct Slot {
    TColor32 Colour;
    std::int16_t Index;
  };
  static std::array<Slot, 1024> MakeEmptySlots() {
    std::array<Slot, 1024> Slots;
    Slots.fill(Slot{0, Empty});
    return Slots;
  }

  // The colour's index, a new one for a new colour, or -1 when 256 are taken.
  int Add(TColor32 Colour) {
    std::uint32_t H = (Colour * 0x9E3779B1u) >> 22;
    while (FSlots[H].Index != Empty && FSlots[H].Colour != Colour)
      H = (H + 1) & 1023;
    Slot& S = FSlots[H];
    if (S.Index == Empty) {
      if (FCount == 256)
        return -1;
      S = {Colour, std::int16_t(FCount)};
      FSlotOf[std::size_t(FCount)] = std::uint16_t(H);
      FColours[std::size_t(FCount++)] = Colour;
    }
    return S.Index;
  }

  std::array<Slot, 1024> FSlots = MakeEmptySlots();
  std::array<TColor32, 256> FColours;
  std::array<std::uint16_t, 256> FSlotOf;  // each colour's slot, to empty them again
  int FCount = 0;
};

namespace {

// The widest picture whose rows the fastest level leaves at a byte an index.
constexpr std::size_t ByteRowsUpTo = 64;

int DepthFor(int Colours) { return Colours <= 2 ? 1 : Colours <= 4 ? 2 : Colours <= 16 ? 4 : 8; }

std::size_t RowBytesAt(std::size_t Width, int Depth) {
  return 1 + (Width * std::size_t(Depth) + 7) / 8;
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

// Width indices of a byte each, packed from the high bits of each byte at Depth bits,
// into Out, which may be In itself or lie before it.
template <int Depth>
void PackIndices(const std::uint8_t* In, std::size_t Width, std::uint8_t* Out) {
  constexpr std::size_t PerByte = 8 / Depth;
  std::size_t X = 0;
  if constexpr (Depth == 4) {
#if defined(__SSE2__)
    // Sixteen at a time: in each pair of bytes as a 16-bit number, the first index goes
    // to the high half of the low byte and the second comes down beside it; then the
    // low bytes close up. Out may be In itself: each store is behind the loads.
    for (; X + 16 <= Width; X += 16, Out += 8) {
      const __m128i Pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + X));
      const __m128i Bytes = _mm_or_si128(
          _mm_and_si128(_mm_slli_epi16(Pairs, 4), _mm_set1_epi16(0xF0)), _mm_srli_epi16(Pairs, 8));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(Out), _mm_packus_epi16(Bytes, Bytes));
    }
#endif
    // Eight indices at a time: each even byte of the word takes its odd neighbour's
    // index as its low half, then the even bytes close up.
    for (; X + 8 <= Width; X += 8, Out += 4) {
      std::uint64_t Word;
      std::memcpy(&Word, In + X, 8);
      if constexpr (std::endian::native == std::endian::big)
        Word = __builtin_bswap64(Word);
      Word = (Word << 4 | Word >> 8) & 0x00FF00FF00FF00FFu;
      Word = (Word | Word >> 8) & 0x0000FFFF0000FFFFu;
      std::uint32_t Packed = std::uint32_t(Word | Word >> 16);
      if constexpr (std::endian::native == std::endian::big)
        Packed = __builtin_bswap32(Packed);
      std::memcpy(Out, &Packed, 4);
    }
  }
  for (; X + PerByte <= Width; X += PerByte) {
    unsigned Bits = 0;
    for (std::size_t K = 0; K < PerByte; ++K)
      Bits = Bits << Depth | In[X + K];
    *Out++ = std::uint8_t(Bits);
  }
  if (X < Width) {
    unsigned Bits = 0, Filled = 0;
    for (; X < Width; ++X, Filled += Depth)
      Bits = Bits << Depth | In[X];
    *Out = std::uint8_t(Bits << (8 - Filled));
  }
}

void PackIndices(const std::uint8_t* In, std::size_t Width, int Depth, std::uint8_t* Out) {
  switch (Depth) {
    case 1:
      return PackIndices<1>(In, Width, Out);
    case 2:
      return PackIndices<2>(In, Width, Out);
    case 4:
      return PackIndices<4>(In, Width, Out);
    default:
      std::memmove(Out, In, Width);
  }
}

// Rows of a byte an index, each after its filter byte, packed at Depth into Out (which
// may be Rows itself or lie before it), each after its filter byte: 0, none.
void PackRows(const std::uint8_t* Rows, std::size_t Width, std::size_t Height, int Depth,
              std::uint8_t* Out) {
  const std::size_t Stride = Width + 1, RowBytes = RowBytesAt(Width, Depth);
  for (std::size_t Y = 0; Y < Height; ++Y) {
    Out[Y * RowBytes] = 0;
    if (Depth < 8 || Out != Rows)
      PackIndices(Rows + Y * Stride + 1, Width, Depth, Out + Y * RowBytes + 1);
  }
}

// Rows of RowBytes bytes, each a filter byte (0) and a packed row of indices, into Out
// with the row filter Filter (1 sub, 2 up, 3 average, 4 Paeth) at a byte a pixel, as a
// palette picture's filters take it whatever its bit depth. Precondition: 1 <= Filter <= 4.
void FilterRows(const std::uint8_t* Rows, std::size_t RowBytes, std::size_t Height, int Filter,
                std::uint8_t* Out) {
  assert(Filter >= 1 && Filter <= 4);
  for (std::size_t Y = 0; Y < Height; ++Y) {
    const std::uint8_t* Row = Rows + Y * RowBytes;
    std::uint8_t* To = Out + Y * RowBytes;
    To[0] = std::uint8_t(Filter);
    for (std::size_t X = 1; X < RowBytes; ++X) {
      // The bytes before, above and above before, 0 outside the picture.
      const int A = X > 1 ? Row[X - 1] : 0, B = Y > 0 ? Row[X - RowBytes] : 0,
                C = X > 1 && Y > 0 ? Row[X - 1 - RowBytes] : 0;
      int Predicted = A;
      if (Filter == 2) {
        Predicted = B;
      } else if (Filter == 3) {
        Predicted = (A + B) / 2;
      } else if (Filter == 4) {
        const int P = A + B - C, ToA = std::abs(P - A), ToB = std::abs(P - B),
                  ToC = std::abs(P - C);
        Predicted = ToA <= ToB && ToA <= ToC ? A : ToB <= ToC ? B : C;
      }
      To[X] = std::uint8_t(Row[X] - Predicted);
    }
  }
}

// Each row: filter 2 (up), then every byte minus the byte above it (the row above the
// first counts as zeros): most rows of a picture repeat the row above.
void AddRgbaRows(TDeflater& Deflater, const TBitmap32& Bitmap) {
  const std::size_t Width = std::size_t(Bitmap.Width());
  std::vector<unsigned char> Row(1 + 4 * Width);
  Row[0] = 2;
  Deflater.Start(Row.size() * std::size_t(Bitmap.Height()));
  for (int Y = 0; Y < Bitmap.Height(); ++Y) {
    const TColor32* Line = Bitmap.ScanLine(Y);
    const TColor32* Above = Y > 0 ? Bitmap.ScanLine(Y - 1) : nullptr;
    unsigned char* Out = Row.data() + 1;
    for (std::size_t X = 0; X < Width; ++X, Out += 4) {
      const TColor32 C = Line[X];
      const TColor32 U = Above ? Above[X] : 0;
      Out[0] = std::uint8_t(RedComponent(C) - RedComponent(U));
      Out[1] = std::uint8_t(GreenComponent(C) - GreenComponent(U));
      Out[2] = std::uint8_t(BlueComponent(C) - BlueComponent(U));
      Out[3] = std::uint8_t(AlphaComponent(C) - AlphaComponent(U));
    }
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
    for (std::size_t Y = 0; Y < Height; ++Y) {
      std::uint8_t* Row = Rows.data() + Y * Stride;
      const TColor32* Above = Y > 0 ? Bitmap.ScanLine(int(Y) - 1) : nullptr;
      const std::uint8_t* AboveIndices = Y > 0 ? Row + 1 - Stride : nullptr;
      if (!Palette.MapRow(Bitmap.ScanLine(int(Y)), Above, AboveIndices, Width, Row + 1))
        return std::nullopt;
    }
    Depth = DepthFor(Palette.Count());
    // Short rows keep a byte an index at the fastest level: on pictures of 16 to 64
    // pixels that made fewer bytes, not more (the two pixels of a packed byte pair up
    // differently from row to row where a byte each repeats), and saves the packing.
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
    const TColor32* Above = Y > 0 ? Bitmap.ScanLine(int(Y) - 1) : nullptr;
    return Palette.MapRow(Bitmap.ScanLine(int(Y)), Above, Indices[(Y + 1) % 2], Width,
                          Indices[Y % 2]);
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
  // The best rows also with each filter.
  const std::size_t RowBytes = RowBytesAt(Width, BestDepth);
  const std::span<std::uint8_t> Bytes = Rows(BestOrder, BestDepth);
  std::vector<std::uint8_t> Filtered(Bytes.size());
  for (int Filter = 1; Filter <= 4; ++Filter) {
    FilterRows(Bytes.data(), RowBytes, Height, Filter, Filtered.data());
    if (std::string Data = FDeflater.Compress(Filtered.data(), Filtered.size());
        Data.size() < Best.size())
      Best = std::move(Data);
  }
  if (BestOrder != 0)
    FPalette->Reorder(Orders[BestOrder]);
  Depth = BestDepth;
  return Best;
}

std::string TPngEncoder::Encode(const TBitmap32& Bitmap) {
  if (Bitmap.Empty()) {
    const std::string Sides =
        std::to_string(Bitmap.Width()) + " x " + std::to_string(Bitmap.Height());
    throw EWriteError(
        "Bild mit " + Sides + " Pixeln ist zu klein für eine PNG-Datei (mindestens 1 x 1)", {}, 0,
        "a " + Sides + " picture is too small for a PNG file (at least 1 x 1)");
  }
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

TPngEncoder& ThreadPngEncoder(TDeflateLevel Level) {
  thread_local TPngEncoder Fastest(TDeflateLevel::Fastest);
  thread_local TPngEncoder Smallest(TDeflateLevel::Smallest);
  return Level == TDeflateLevel::Fastest ? Fastest : Smallest;
}

std::string EncodePng(const TBitmap32& Bitmap, TDeflateLevel Level) {
  return ThreadPngEncoder(Level).Encode(Bitmap);
}

}  // namespace quiltmark
