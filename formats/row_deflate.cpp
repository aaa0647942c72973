#include "row_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "deflate_codes.h"

namespace quiltmark {

namespace {

constexpr std::size_t MinLength = 3, MaxLength = 258, MaxDistance = 32768;
constexpr unsigned EndOfBlock = 256;
constexpr std::size_t DistanceSymbols = 30, LengthLengthSymbols = 19;
constexpr std::size_t BlockTokens = std::size_t(1) << 15;

// The length and distance codes of RFC 1951 3.2.5: the first value of each code and
// the extra bits that follow it.
constexpr std::array<std::uint16_t, 29> LengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                        4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                        9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The length code (0 for symbol 257) of each match length.
constexpr std::array<std::uint8_t, MaxLength + 1> LengthCodes = [] {
  std::array<std::uint8_t, MaxLength + 1> Codes{};
  for (std::size_t Code = 0; Code < LengthBase.size(); ++Code)
    for (std::size_t L = LengthBase[Code];
         L < std::size_t(LengthBase[Code]) + (std::size_t(1) << LengthExtra[Code]) &&
         L <= MaxLength;
         ++L)
      Codes[L] = std::uint8_t(Code);
  return Codes;
}();

unsigned DistanceCode(std::size_t Distance) {
  if (Distance <= 4)
    return unsigned(Distance - 1);
  const unsigned High = unsigned(std::bit_width(Distance - 1)) - 1;
  return 2 * High + unsigned((Distance - 1) >> (High - 1) & 1);
}

// A token: a literal byte, or a match with its codes: bits 0-7 the byte or the length's
// extra bits, 8 set for a match, 9-13 the distance code, 14-26 its extra bits, 27-31
// the length code.
constexpr std::uint32_t MatchFlag = 1u << 8;
constexpr std::uint32_t Literal(unsigned char Byte) { return Byte; }
std::uint32_t Match(std::size_t Length, std::size_t Distance) {
  const unsigned LengthCode = LengthCodes[Length], DistCode = DistanceCode(Distance);
  return std::uint32_t(Length - LengthBase[LengthCode]) | MatchFlag | DistCode << 9 |
         std::uint32_t(Distance - DistanceBase[DistCode]) << 14 | LengthCode << 27;
}

// Eight bytes from memory as a number, the first byte lowest, on any processor.
std::uint64_t Load64(const unsigned char* Bytes) {
  std::uint64_t Word;
  std::memcpy(&Word, Bytes, 8);
  if constexpr (std::endian::native == std::endian::big)
    Word = __builtin_bswap64(Word);
  return Word;
}

// The number of the first byte in which two words of Load64 differ. Precondition:
// Differ != 0.
std::size_t FirstDiffering(std::uint64_t Differ) {
  return std::size_t(std::countr_zero(Differ)) / 8;
}

// How many bytes from A on equal those from B, up to Limit. B may overlap A (B < A).
// Sixteen bytes are compared at a time where the processor has SSE2, eight otherwise.
std::size_t MatchLength(const unsigned char* A, const unsigned char* B, std::size_t Limit) {
  std::size_t Length = 0;
#if defined(__SSE2__)
  for (; Length + 16 <= Limit; Length += 16) {
    const __m128i Equal =
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(A + Length)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + Length)));
    if (const unsigned Mask = unsigned(_mm_movemask_epi8(Equal)); Mask != 0xFFFF)
      return Length + unsigned(std::countr_one(Mask));
  }
#endif
  for (; Length + 8 <= Limit; Length += 8)
    if (const std::uint64_t Differ = Load64(A + Length) ^ Load64(B + Length); Differ != 0)
      return Length + FirstDiffering(Differ);
  while (Length < Limit && A[Length] == B[Length])
    ++Length;
  return Length;
}

struct TCodes {
  std::array<std::uint8_t, LiteralSymbols> LiteralLengths;
  std::array<std::uint16_t, LiteralSymbols> LiteralCodes;
  std::array<std::uint8_t, DistanceSymbols> DistanceLengths;
  std::array<std::uint16_t, DistanceSymbols> DistanceCodes;
};

// The fixed codes of RFC 1951 3.2.6 (symbols 286 and 287 are never sent).
const TCodes FixedCodes = [] {
  TCodes Codes{};
  for (std::size_t S = 0; S < LiteralSymbols; ++S)
    Codes.LiteralLengths[S] = S < 144 ? 8 : S < 256 ? 9 : S < 280 ? 7 : 8;
  Codes.DistanceLengths.fill(5);
  // The canonical codes count the two unsent symbols of length 8 after the others.
  std::array<std::uint8_t, 288> Lengths{};
  std::copy(Codes.LiteralLengths.begin(), Codes.LiteralLengths.end(), Lengths.begin());
  Lengths[286] = Lengths[287] = 8;
  std::array<std::uint16_t, 288> All{};
  CanonicalCodes(Lengths.data(), Lengths.size(), All.data());
  std::copy(All.begin(), All.begin() + LiteralSymbols, Codes.LiteralCodes.begin());
  CanonicalCodes(Codes.DistanceLengths.data(), DistanceSymbols, Codes.DistanceCodes.data());
  return Codes;
}();

}  // namespace

std::string TRowDeflater::Compress(const unsigned char* Bytes, std::size_t Count,
                                   std::size_t RowBytes) {
  assert(RowBytes >= 1);
  FOutput.assign("\x78\x01", 2);  // deflate, 32 KiB window, no dictionary, fastest
  FBits = 0;
  FBitCount = 0;
  FTokens.clear();
  FLiteralFrequencies.assign(LiteralSymbols, 0);
  FDistanceFrequencies.assign(DistanceSymbols, 0);
  // The row above, then a pixel or two to either side (edges that slant), at a byte an
  // index; at fewer bits the shifts are whole bytes all the same.
  std::array<std::size_t, 5> Candidates;
  std::size_t CandidateCount = 0;
  for (const std::ptrdiff_t Shift : {0, -1, 1, -2, 2}) {
    const std::ptrdiff_t D = std::ptrdiff_t(RowBytes) + Shift;
    if (D > 1 && std::size_t(D) <= MaxDistance)
      Candidates[CandidateCount++] = std::size_t(D);
  }
  // Rows long enough for the five distances to be tried together.
  const bool Shifted = RowBytes >= 8 && RowBytes + 2 <= MaxDistance;
  const bool TwoRowsUp = Shifted && 2 * RowBytes + 1 <= MaxDistance;
  for (std::size_t At = 0; At < Count;) {
    const std::size_t Limit = std::min(MaxLength, Count - At);
    std::size_t Length = 0, Distance = 0;
    if (Limit >= 8 && At >= 1) {
      // The first eight bytes against each candidate's at once; only a candidate whose
      // first three bytes agree is followed further. Length < Limit in each try.
      const std::uint64_t Here = Load64(Bytes + At);
      // A distance's match, taken if longer than the one found so far, or as long with
      // OrAsLong.
      const auto Try = [&](std::size_t D, bool OrAsLong = false) {
        // It can only be longer if it agrees at the length found so far.
        if (!OrAsLong && Bytes[At + Length - D] != Bytes[At + Length])
          return;
        const std::uint64_t Differ = Here ^ Load64(Bytes + At - D);
        if ((Differ & 0xFFFFFF) != 0)
          return;
        const std::size_t L = Differ != 0
                                  ? FirstDiffering(Differ)
                                  : 8 + MatchLength(Bytes + At + 8, Bytes + At + 8 - D, Limit - 8);
        if (L > Length || (OrAsLong && L == Length)) {
          Length = L;
          Distance = D;
        }
      };
      // The distances Centre - Span ... Centre + Span but Centre itself where the byte
      // there agrees with the one here at the length found so far: only those are tried.
      // Precondition: Span <= 3.
      const auto TryAround = [&](std::size_t Centre, std::size_t Span, bool WithCentre) {
        const std::uint64_t Differ = Load64(Bytes + At + Length - Centre - Span) ^
                                     (Bytes[At + Length] * 0x0101010101010101u);
        const std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu;
        // The high bit of each of the first 2 Span + 1 bytes that is 0 in Differ.
        std::uint64_t Agree = ~(((Differ & Low7) + Low7) | Differ) & 0x8080808080808080u &
                              ((std::uint64_t(1) << (8 * (2 * Span + 1))) - 1);
        if (!WithCentre)
          Agree &= ~(std::uint64_t(0x80) << (8 * Span));
        for (; Agree != 0 && Length < Limit; Agree &= Agree - 1)
          Try(Centre + Span - FirstDiffering(Agree & -Agree));
      };
      if (Shifted && At >= RowBytes + 2) {
        // The row above first: where it reaches the limit, nothing else is looked at. The
        // run of the byte before takes a tie, its distance is cheaper. Then two pixels to
        // either side in the row above (edges that slant by a pixel or two a row), and
        // where that leaves a literal, a pixel to either side two rows above (edges that
        // slant by a pixel every other row): 3 to 4% fewer bytes at 64 and 256 px.
        Try(RowBytes);
        if (Length < Limit)
          Try(1, true);
        if (Length < Limit)
          TryAround(RowBytes, 2, false);
        if (Length < MinLength && TwoRowsUp && At >= 2 * RowBytes + 1)
          TryAround(2 * RowBytes, 1, true);
      } else {
        Try(1, true);
        for (std::size_t I = 0; I < CandidateCount && Length < Limit; ++I)
          if (Candidates[I] <= At)
            Try(Candidates[I]);
      }
    } else if (At >= 1) {
      Length = MatchLength(Bytes + At, Bytes + At - 1, Limit);
      Distance = 1;
    }
    if (Length >= MinLength) {
      const std::uint32_t Token = Match(Length, Distance);
      FTokens.push_back(Token);
      ++FLiteralFrequencies[257 + (Token >> 27)];
      ++FDistanceFrequencies[Token >> 9 & 31];
      At += Length;
    } else {
      FTokens.push_back(Literal(Bytes[At]));
      ++FLiteralFrequencies[Bytes[At]];
      ++At;
    }
    if (FTokens.size() == BlockTokens && At < Count)
      WriteBlock(false);
  }
  WriteBlock(true);
  if (FBitCount > 0)  // the last part byte
    FOutput += char(FBits);
  const std::uint32_t Adler = libdeflate_adler32(1, Bytes, Count);
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    FOutput += char(Adler >> Shift & 0xFF);
  if (FTokens.capacity() > BlockTokens / 4)
    std::vector<std::uint32_t>().swap(FTokens);
  return std::move(FOutput);
}

void TRowDeflater::WriteBlock(bool Last) {
  ++FLiteralFrequencies[EndOfBlock];
  TCodes Dynamic;
  CodeLengths(FLiteralFrequencies.data(), LiteralSymbols, 15, Dynamic.LiteralLengths.data());
  CodeLengths(FDistanceFrequencies.data(), DistanceSymbols, 15, Dynamic.DistanceLengths.data());

  // The header: how many of each alphabet's lengths are sent, and those lengths.
  std::size_t LiteralCount = LiteralSymbols, DistanceCount = DistanceSymbols;
  while (LiteralCount > 257 && Dynamic.LiteralLengths[LiteralCount - 1] == 0)
    --LiteralCount;
  while (DistanceCount > 1 && Dynamic.DistanceLengths[DistanceCount - 1] == 0)
    --DistanceCount;
  std::array<std::uint8_t, LiteralSymbols + DistanceSymbols> AllLengths;
  std::copy_n(Dynamic.LiteralLengths.begin(), LiteralCount, AllLengths.begin());
  std::copy_n(Dynamic.DistanceLengths.begin(), DistanceCount,
              AllLengths.begin() + std::ptrdiff_t(LiteralCount));
  std::array<TLengthItem, LiteralSymbols + DistanceSymbols> Items;
  const std::size_t ItemCount =
      RunLengthItems(AllLengths.data(), LiteralCount + DistanceCount, Items.data());
  std::array<std::uint32_t, LengthLengthSymbols> ItemFrequencies{};
  for (std::size_t I = 0; I < ItemCount; ++I)
    ++ItemFrequencies[Items[I].Symbol];
  std::array<std::uint8_t, LengthLengthSymbols> ItemLengths;
  std::array<std::uint16_t, LengthLengthSymbols> ItemCodes;
  CodeLengths(ItemFrequencies.data(), LengthLengthSymbols, 7, ItemLengths.data());
  std::size_t OrderCount = LengthLengthSymbols;
  while (OrderCount > 4 && ItemLengths[LengthLengthOrder[OrderCount - 1]] == 0)
    --OrderCount;

  // The block's size each way, in bits, to choose the smaller.
  std::size_t DynamicBits = 5 + 5 + 4 + 3 * OrderCount, FixedBits = 0;
  for (std::size_t I = 0; I < ItemCount; ++I)
    DynamicBits += ItemLengths[Items[I].Symbol] + Items[I].ExtraBits;
  for (std::size_t S = 0; S <= EndOfBlock; ++S) {  // a loop the compiler vectorises
    DynamicBits += FLiteralFrequencies[S] * Dynamic.LiteralLengths[S];
    FixedBits += FLiteralFrequencies[S] * FixedCodes.LiteralLengths[S];
  }
  for (std::size_t S = EndOfBlock + 1; S < LiteralSymbols; ++S) {
    const std::size_t Extra = LengthExtra[S - 257];
    DynamicBits += FLiteralFrequencies[S] * (Dynamic.LiteralLengths[S] + Extra);
    FixedBits += FLiteralFrequencies[S] * (FixedCodes.LiteralLengths[S] + Extra);
  }
  for (std::size_t S = 0; S < DistanceSymbols; ++S) {
    DynamicBits += FDistanceFrequencies[S] * (Dynamic.DistanceLengths[S] + DistanceExtra[S]);
    FixedBits += FDistanceFrequencies[S] * (5u + DistanceExtra[S]);
  }
  const bool UseFixed = FixedBits <= DynamicBits;

  // Room for the block, so that the bits go out four bytes at a time unchecked.
  std::size_t Length = FOutput.size();
  FOutput.resize(Length + (3 + std::min(FixedBits, DynamicBits)) / 8 + 16);
  char* Out = FOutput.data();
  std::uint64_t Bits = FBits;
  unsigned BitCount = FBitCount;
  const auto Put = [&](std::uint32_t Value, unsigned Count) {
    Bits |= std::uint64_t(Value) << BitCount;
    BitCount += Count;
    if (BitCount >= 32) {
      const std::uint32_t Word = std::uint32_t(Bits);
      const char Four[4] = {char(Word), char(Word >> 8), char(Word >> 16), char(Word >> 24)};
      std::memcpy(Out + Length, Four, 4);
      Length += 4;
      Bits >>= 32;
      BitCount -= 32;
    }
  };
  Put(Last ? 1 : 0, 1);
  Put(UseFixed ? 1 : 2, 2);
  const TCodes* Codes = &FixedCodes;
  if (!UseFixed) {
    CanonicalCodes(Dynamic.LiteralLengths.data(), LiteralSymbols, Dynamic.LiteralCodes.data());
    CanonicalCodes(Dynamic.DistanceLengths.data(), DistanceSymbols, Dynamic.DistanceCodes.data());
    CanonicalCodes(ItemLengths.data(), LengthLengthSymbols, ItemCodes.data());
    Put(std::uint32_t(LiteralCount - 257), 5);
    Put(std::uint32_t(DistanceCount - 1), 5);
    Put(std::uint32_t(OrderCount - 4), 4);
    for (std::size_t I = 0; I < OrderCount; ++I)
      Put(ItemLengths[LengthLengthOrder[I]], 3);
    for (std::size_t I = 0; I < ItemCount; ++I) {
      Put(ItemCodes[Items[I].Symbol], ItemLengths[Items[I].Symbol]);
      Put(Items[I].Extra, Items[I].ExtraBits);
    }
    Codes = &Dynamic;
  }
  for (const std::uint32_t Token : FTokens) {
    if ((Token & MatchFlag) == 0) {
      Put(Codes->LiteralCodes[Token], Codes->LiteralLengths[Token]);
      continue;
    }
    // Each code with its extra bits after it.
    const unsigned LengthSymbol = 257 + (Token >> 27), DistCode = Token >> 9 & 31;
    Put(Codes->LiteralCodes[LengthSymbol] | (Token & 0xFF) << Codes->LiteralLengths[LengthSymbol],
        Codes->LiteralLengths[LengthSymbol] + LengthExtra[Token >> 27]);
    Put(Codes->DistanceCodes[DistCode] | (Token >> 14 & 0x1FFF) << Codes->DistanceLengths[DistCode],
        Codes->DistanceLengths[DistCode] + DistanceExtra[DistCode]);
  }
  Put(Codes->LiteralCodes[EndOfBlock], Codes->LiteralLengths[EndOfBlock]);
  // Whole bytes out; the rest waits for the next block or the end.
  for (; BitCount >= 8; BitCount -= 8, Bits >>= 8)
    Out[Length++] = char(Bits);
  FOutput.resize(Length);
  FBits = Bits;
  FBitCount = BitCount;
  FTokens.clear();
  std::fill(FLiteralFrequencies.begin(), FLiteralFrequencies.end(), 0);
  std::fill(FDistanceFrequencies.begin(), FDistanceFrequencies.end(), 0);
}

}  // namespace quiltmark
