#include "png_palette.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pixel_loops.h"

namespace quiltmark {

namespace {

// Looks up pixels of one row, a colour the same as the one looked up before not again.
class TRowLookup {
public:
  TRowLookup(const TColor32* Line, std::uint8_t* Out) : FLine(Line), FOut(Out) {}

  template <class TAdd>
  bool Map(std::size_t X, TAdd Add) {
    if (FIndex < 0 || FLine[X] != FLast) {
      FLast = FLine[X];
      if ((FIndex = Add(FLast)) < 0)
        return false;
    }
    FOut[X] = std::uint8_t(FIndex);
    return true;
  }

private:
  const TColor32* FLine;
  std::uint8_t* FOut;
  TColor32 FLast = 0;
  int FIndex = -1;  // of FLast; none yet
};

}  // namespace

std::array<TPalette::TSlot, 1024> TPalette::MakeEmptySlots() {
  std::array<TSlot, 1024> Slots;
  Slots.fill(TSlot{0, Empty});
  return Slots;
}

void TPalette::Clear() {
  for (int I = 0; I < FCount; ++I)
    FSlots[FSlotOf[std::size_t(I)]].FIndex = Empty;
  FCount = 0;
}

int TPalette::Add(TColor32 Colour) {
  std::uint32_t H = (Colour * 0x9E3779B1u) >> 22;
  while (FSlots[H].FIndex != Empty && FSlots[H].FColour != Colour)
    H = (H + 1) & 1023;
  TSlot& S = FSlots[H];
  if (S.FIndex == Empty) {
    if (FCount == 256)
      return -1;
    S = {Colour, std::int16_t(FCount)};
    FSlotOf[std::size_t(FCount)] = std::uint16_t(H);
    FColours[std::size_t(FCount++)] = Colour;
  }
  return S.FIndex;
}

bool TPalette::MapRow(const TColor32* Line, std::size_t Width, std::uint8_t* Out) {
  TRowLookup Lookup(Line, Out);
  const auto Add = [this](TColor32 Colour) { return this->Add(Colour); };
  for (std::size_t X = 0; X < Width; ++X)
    if (!Lookup.Map(X, Add))
      return false;
  return true;
}

// Where a pixel repeats the one above, so does its index: the row starts as a copy of the
// indices above, and only the pixels of each 64 that DifferingPixels marks are looked up.
bool TPalette::MapRowBelow(const TColor32* Line, const TColor32* Above,
                           const std::uint8_t* AboveIndices, std::size_t Width, std::uint8_t* Out) {
  TRowLookup Lookup(Line, Out);
  const auto Add = [this](TColor32 Colour) { return this->Add(Colour); };
  std::memcpy(Out, AboveIndices, Width);
  for (std::size_t Start = 0; Start < Width; Start += 64)
    for (std::uint64_t Differ =
             DifferingPixels(Line + Start, Above + Start, std::min<std::size_t>(64, Width - Start));
         Differ != 0; Differ &= Differ - 1)
      if (!Lookup.Map(Start + std::size_t(std::countr_zero(Differ)), Add))
        return false;
  return true;
}

bool TPalette::MapRows(const TColor32* Pixels, std::size_t Stride, std::size_t Width,
                       std::size_t Height, std::uint8_t* Out, std::size_t OutStride) {
  if (Height == 0)
    return true;
  if (!MapRow(Pixels, Width, Out))
    return false;
  for (std::size_t Y = 1; Y < Height; ++Y)
    if (!MapRowBelow(Pixels + Y * Stride, Pixels + (Y - 1) * Stride, Out + (Y - 1) * OutStride,
                     Width, Out + Y * OutStride))
      return false;
  return true;
}

std::array<std::uint8_t, 256> TPalette::BlendOrder() const {
  const auto Channel = [](TColor32 C, int Shift) { return std::int64_t(C >> Shift & 0xFF); };
  const auto Dot = [&](TColor32 A0, TColor32 A1, TColor32 B0, TColor32 B1) {
    std::int64_t Sum = 0;
    for (int Shift = 0; Shift < 32; Shift += 8)
      Sum += (Channel(A1, Shift) - Channel(A0, Shift)) * (Channel(B1, Shift) - Channel(B0, Shift));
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

void TPalette::Reorder(const std::array<std::uint8_t, 256>& NewIndex) {
  std::array<TColor32, 256> Colours;
  for (int I = 0; I < FCount; ++I)
    Colours[NewIndex[std::size_t(I)]] = FColours[std::size_t(I)];
  FColours = Colours;
  for (TSlot& S : FSlots)
    if (S.FIndex != Empty)
      S.FIndex = NewIndex[std::size_t(S.FIndex)];
}

int DepthFor(int Colours) { return Colours <= 2 ? 1 : Colours <= 4 ? 2 : Colours <= 16 ? 4 : 8; }

std::size_t RowBytesAt(std::size_t Width, int Depth) {
  return 1 + (Width * std::size_t(Depth) + 7) / 8;
}

namespace {

// Indices of 4 bits packed sixteen or eight at a time, as many as whole groups allow; the
// number packed. The plain loop of PackIndices does the rest. Measured by EncodePng/256.
std::size_t PackFourBitGroups(const std::uint8_t* In, std::size_t Width, std::uint8_t* Out) {
  std::size_t X = 0;
#if defined(__SSE2__)
  // In each pair of bytes as a 16-bit number, the first index goes to the high half of
  // the low byte and the second comes down beside it; then the low bytes close up. Out may
  // be In itself: each store is behind the loads.
  for (; X + 16 <= Width; X += 16, Out += 8) {
    const __m128i Pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In + X));
    const __m128i Bytes = _mm_or_si128(
        _mm_and_si128(_mm_slli_epi16(Pairs, 4), _mm_set1_epi16(0xF0)), _mm_srli_epi16(Pairs, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(Out), _mm_packus_epi16(Bytes, Bytes));
  }
#endif
  // Each even byte of the word takes its odd neighbour's index as its low half, then the
  // even bytes close up.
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
  return X;
}

template <int Depth>
void PackIndicesAt(const std::uint8_t* In, std::size_t Width, std::uint8_t* Out) {
  constexpr std::size_t PerByte = 8 / Depth;
  std::size_t X = 0;
  if constexpr (Depth == 4) {
    X = PackFourBitGroups(In, Width, Out);
    Out += X / 2;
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

}  // namespace

void PackIndices(const std::uint8_t* In, std::size_t Width, int Depth, std::uint8_t* Out) {
  switch (Depth) {
    case 1:
      return PackIndicesAt<1>(In, Width, Out);
    case 2:
      return PackIndicesAt<2>(In, Width, Out);
    case 4:
      return PackIndicesAt<4>(In, Width, Out);
    default:
      std::memmove(Out, In, Width);
  }
}

void PackRows(const std::uint8_t* Rows, std::size_t Width, std::size_t Height, int Depth,
              std::uint8_t* Out) {
  const std::size_t Stride = Width + 1, RowBytes = RowBytesAt(Width, Depth);
  for (std::size_t Y = 0; Y < Height; ++Y) {
    Out[Y * RowBytes] = 0;
    if (Depth < 8 || Out != Rows)
      PackIndices(Rows + Y * Stride + 1, Width, Depth, Out + Y * RowBytes + 1);
  }
}

}  // namespace quiltmark
