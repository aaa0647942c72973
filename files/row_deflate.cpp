#include "row_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace quiltmark {

namespace {

constexpr std::size_t MinLength = 3, MaxLength = 258, MaxDistance = 32768;
constexpr unsigned EndOfBlock = 256;
constexpr std::size_t LiteralSymbols = 286, DistanceSymbols = 30, LengthLengthSymbols = 19;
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
std::size_t MatchLength(const unsigned char* A, const unsigned char* B, std::size_t Limit) {
  std::size_t Length = 0;
  for (; Length + 8 <= Limit; Length += 8)
    if (const std::uint64_t Differ = Load64(A + Length) ^ Load64(B + Length); Differ != 0)
      return Length + FirstDiffering(Differ);
  while (Length < Limit && A[Length] == B[Length])
    ++Length;
  return Length;
}

// Code lengths of at most MaxBits for the symbols of the frequencies, 0 for an unused
// one, making a complete prefix code: an alphabet of fewer than two symbols in use gets
// a second one.
void CodeLengths(const std::uint32_t* Frequencies, std::size_t Count, unsigned MaxBits,
                 std::uint8_t* Lengths) {
  // The symbols in use by frequency, rarest first: frequency above, symbol below.
  std::array<std::uint32_t, LiteralSymbols> Sorted;
  std::size_t Used = 0;
  for (std::size_t S = 0; S < Count; ++S) {
    Lengths[S] = 0;
    if (Frequencies[S] != 0)
      Sorted[Used++] = Frequencies[S] << 9 | std::uint32_t(S);
  }
  if (Used < 2) {
    const std::size_t First = Used == 1 ? Sorted[0] & 511 : 0;
    Lengths[First] = 1;
    Lengths[First == 0 ? 1 : 0] = 1;
    return;
  }
  std::sort(Sorted.begin(), Sorted.begin() + std::ptrdiff_t(Used));
  // A minimum-redundancy code computed in place (Moffat and Katajainen): the weights
  // become parent links of the internal nodes, then their depths, then the leaves'
  // depths, deepest first.
  std::array<std::uint32_t, LiteralSymbols> A;
  for (std::size_t I = 0; I < Used; ++I)
    A[I] = Sorted[I] >> 9;
  const std::size_t N = Used;
  A[0] += A[1];
  std::size_t Root = 0, Leaf = 2;
  for (std::size_t Next = 1; Next < N - 1; ++Next) {
    if (Leaf >= N || A[Root] < A[Leaf]) {
      A[Next] = A[Root];
      A[Root++] = std::uint32_t(Next);
    } else {
      A[Next] = A[Leaf++];
    }
    if (Leaf >= N || (Root < Next && A[Root] < A[Leaf])) {
      A[Next] += A[Root];
      A[Root++] = std::uint32_t(Next);
    } else {
      A[Next] += A[Leaf++];
    }
  }
  A[N - 2] = 0;
  for (std::size_t Next = N - 2; Next-- > 0;)
    A[Next] = A[A[Next]] + 1;
  std::ptrdiff_t Internal = std::ptrdiff_t(N) - 2, Out = std::ptrdiff_t(N) - 1;
  for (std::uint32_t Available = 1, Depth = 0; Available > 0; ++Depth) {
    std::uint32_t Taken = 0;
    for (; Internal >= 0 && A[std::size_t(Internal)] == Depth; --Internal)
      ++Taken;
    for (; Available > Taken; --Available)
      A[std::size_t(Out--)] = Depth;
    Available = 2 * Taken;
  }
  // Too long codes are cut to MaxBits, then codes are moved one level down, from the
  // deepest level above MaxBits, until they fit (Kraft's sum is 1 again).
  std::array<std::uint32_t, 16> PerLength{};
  for (std::size_t I = 0; I < N; ++I)
    ++PerLength[std::min<std::uint32_t>(A[I], MaxBits)];
  std::uint32_t Total = 0;
  for (unsigned L = 1; L <= MaxBits; ++L)
    Total += PerLength[L] << (MaxBits - L);
  for (; Total > (1u << MaxBits); --Total) {
    --PerLength[MaxBits];
    for (unsigned L = MaxBits - 1; L > 0; --L)
      if (PerLength[L] != 0) {
        --PerLength[L];
        PerLength[L + 1] += 2;
        break;
      }
  }
  std::size_t I = 0;
  for (unsigned L = MaxBits; L > 0; --L)
    for (std::uint32_t K = 0; K < PerLength[L]; ++K)
      Lengths[Sorted[I++] & 511] = std::uint8_t(L);
}

constexpr std::array<std::uint8_t, 256> ReversedBytes = [] {
  std::array<std::uint8_t, 256> Table{};
  for (unsigned B = 0; B < 256; ++B)
    for (unsigned Bit = 0; Bit < 8; ++Bit)
      Table[B] |= std::uint8_t((B >> Bit & 1) << (7 - Bit));
  return Table;
}();

// The canonical codes of the lengths, bit-reversed, since deflate sends codes from their
// first bit on and the writer fills bytes from their low bits.
void CanonicalCodes(const std::uint8_t* Lengths, std::size_t Count, std::uint16_t* Codes) {
  std::array<std::uint16_t, 17> PerLength{}, Next{};
  for (std::size_t S = 0; S < Count; ++S)
    ++PerLength[Lengths[S]];
  PerLength[0] = 0;
  for (unsigned L = 1, Code = 0; L <= 16; ++L) {
    Code = (Code + PerLength[L - 1]) << 1;
    Next[L] = std::uint16_t(Code);
  }
  for (std::size_t S = 0; S < Count; ++S) {
    if (Lengths[S] == 0)
      continue;
    const unsigned Code = Next[Lengths[S]]++;
    const unsigned Reversed =
        unsigned(ReversedBytes[Code & 0xFF] << 8 | ReversedBytes[Code >> 8]) >> (16 - Lengths[S]);
    Codes[S] = std::uint16_t(Reversed);
  }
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

// The order in which a block's header sends the code lengths' own code lengths.
constexpr std::array<std::uint8_t, LengthLengthSymbols> LengthLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code lengths of both alphabets as a header sends them: runs of zeros and repeats
// of the length before, each an item of symbol, extra bits' value and their count.
struct TLengthItem {
  std::uint8_t Symbol, Extra, ExtraBits;
};

// Allowed says which of the codes 16 (repeat the length before), 17 (a short run of
// zeros) and 18 (a long one) may be used: bits 1, 2 and 4.
std::size_t RunLengthItems(const std::uint8_t* Lengths, std::size_t Count, TLengthItem* Items,
                           unsigned Allowed = 7) {
  std::size_t Items0 = 0;
  for (std::size_t I = 0; I < Count;) {
    const std::uint8_t Value = Lengths[I];
    std::size_t Run = 1;
    while (I + Run < Count && Lengths[I + Run] == Value)
      ++Run;
    I += Run;
    if (Value == 0) {
      if (Allowed & 4)
        for (; Run >= 11; Run -= std::min<std::size_t>(Run, 138))
          Items[Items0++] = {18, std::uint8_t(std::min<std::size_t>(Run, 138) - 11), 7};
      if (Allowed & 2)
        for (; Run >= 3; Run -= std::min<std::size_t>(Run, 10))
          Items[Items0++] = {17, std::uint8_t(std::min<std::size_t>(Run, 10) - 3), 3};
    } else if (Allowed & 1) {
      Items[Items0++] = {Value, 0, 0};
      --Run;
      for (; Run >= 3; Run -= std::min<std::size_t>(Run, 6))
        Items[Items0++] = {16, std::uint8_t(std::min<std::size_t>(Run, 6) - 3), 2};
    }
    for (; Run > 0; --Run)
      Items[Items0++] = {Value, 0, 0};
  }
  return Items0;
}

// Frequencies evened out where neighbours are alike, so that their codes come out of one
// length and the header sends them as runs: each stretch of symbols whose counts stay
// within 4 of the mean of the four at its start takes the stretch's mean (at least 1
// where any was used); runs already long enough (5 zeros, 7 of one count) are kept.
void SmoothForRuns(std::uint32_t* Counts, std::size_t Count) {
  while (Count > 0 && Counts[Count - 1] == 0)
    --Count;
  std::array<bool, LiteralSymbols> Kept{};
  for (std::size_t I = 0; I < Count;) {
    std::size_t Run = 1;
    while (I + Run < Count && Counts[I + Run] == Counts[I])
      ++Run;
    if ((Counts[I] == 0 && Run >= 5) || (Counts[I] != 0 && Run >= 7))
      std::fill_n(Kept.begin() + std::ptrdiff_t(I), Run, true);
    I += Run;
  }
  const auto MeanAt = [&](std::size_t I) -> std::uint64_t {
    if (I + 3 < Count)
      return (std::uint64_t(Counts[I]) + Counts[I + 1] + Counts[I + 2] + Counts[I + 3] + 2) / 4;
    return I < Count ? Counts[I] : 0;
  };
  std::uint64_t Limit = MeanAt(0), Sum = 0;
  std::size_t Stride = 0;
  for (std::size_t I = 0; I <= Count; ++I) {
    const std::uint64_t Here = I < Count ? Counts[I] : 0;
    if (I == Count || Kept[I] || (Here > Limit ? Here - Limit : Limit - Here) >= 4) {
      if (Stride >= 4 || (Stride >= 3 && Sum == 0)) {
        const std::uint32_t Mean =
            Sum == 0 ? 0 : std::uint32_t(std::max<std::uint64_t>(1, (Sum + Stride / 2) / Stride));
        std::fill_n(Counts + (I - Stride), Stride, Mean);
      }
      Stride = 0;
      Sum = 0;
      Limit = MeanAt(I);
    }
    ++Stride;
    Sum += Here;
  }
}

// A dynamic block's codes, header and size in bits (header and data).
struct TDynamicPlan {
  TCodes Codes;
  std::size_t LiteralCount = 0, DistanceCount = 0;
  std::array<TLengthItem, LiteralSymbols + DistanceSymbols> Items;
  std::size_t ItemCount = 0, OrderCount = 0;
  std::array<std::uint8_t, LengthLengthSymbols> ItemLengths;
  std::size_t Bits = 0;
};

// Thorough tries every way of sending the header.
TDynamicPlan PlanDynamic(const std::uint32_t* LiteralFrequencies,
                         const std::uint32_t* DistanceFrequencies, bool Smooth, bool Thorough) {
  TDynamicPlan Plan;
  TCodes& Dynamic = Plan.Codes;
  if (Smooth) {
    std::array<std::uint32_t, LiteralSymbols> Literals;
    std::array<std::uint32_t, DistanceSymbols> Distances;
    std::copy_n(LiteralFrequencies, LiteralSymbols, Literals.begin());
    std::copy_n(DistanceFrequencies, DistanceSymbols, Distances.begin());
    SmoothForRuns(Literals.data(), LiteralSymbols);
    SmoothForRuns(Distances.data(), DistanceSymbols);
    // A used symbol keeps a code.
    for (std::size_t S = 0; S < LiteralSymbols; ++S)
      Literals[S] =
          LiteralFrequencies[S] != 0 ? std::max<std::uint32_t>(Literals[S], 1) : Literals[S];
    for (std::size_t S = 0; S < DistanceSymbols; ++S)
      Distances[S] =
          DistanceFrequencies[S] != 0 ? std::max<std::uint32_t>(Distances[S], 1) : Distances[S];
    CodeLengths(Literals.data(), LiteralSymbols, 15, Dynamic.LiteralLengths.data());
    CodeLengths(Distances.data(), DistanceSymbols, 15, Dynamic.DistanceLengths.data());
  } else {
    CodeLengths(LiteralFrequencies, LiteralSymbols, 15, Dynamic.LiteralLengths.data());
    CodeLengths(DistanceFrequencies, DistanceSymbols, 15, Dynamic.DistanceLengths.data());
  }

  // The header: how many of each alphabet's lengths are sent, and those lengths.
  std::size_t LiteralCount = LiteralSymbols, DistanceCount = DistanceSymbols;
  while (LiteralCount > 257 && Dynamic.LiteralLengths[LiteralCount - 1] == 0)
    --LiteralCount;
  while (DistanceCount > 1 && Dynamic.DistanceLengths[DistanceCount - 1] == 0)
    --DistanceCount;
  Plan.LiteralCount = LiteralCount;
  Plan.DistanceCount = DistanceCount;
  std::array<std::uint8_t, LiteralSymbols + DistanceSymbols> AllLengths;
  std::copy_n(Dynamic.LiteralLengths.begin(), LiteralCount, AllLengths.begin());
  std::copy_n(Dynamic.DistanceLengths.begin(), DistanceCount,
              AllLengths.begin() + std::ptrdiff_t(LiteralCount));
  // The fewest bits: with all the run codes, or (Thorough) whichever leaves some out.
  std::size_t HeaderBits = SIZE_MAX;
  for (unsigned Allowed = 7;; --Allowed) {
    std::array<TLengthItem, LiteralSymbols + DistanceSymbols> Items;
    const std::size_t ItemCount =
        RunLengthItems(AllLengths.data(), LiteralCount + DistanceCount, Items.data(), Allowed);
    std::array<std::uint32_t, LengthLengthSymbols> ItemFrequencies{};
    for (std::size_t I = 0; I < ItemCount; ++I)
      ++ItemFrequencies[Items[I].Symbol];
    std::array<std::uint8_t, LengthLengthSymbols> ItemLengths;
    CodeLengths(ItemFrequencies.data(), LengthLengthSymbols, 7, ItemLengths.data());
    std::size_t OrderCount = LengthLengthSymbols;
    while (OrderCount > 4 && ItemLengths[LengthLengthOrder[OrderCount - 1]] == 0)
      --OrderCount;
    std::size_t Bits = 5 + 5 + 4 + 3 * OrderCount;
    for (std::size_t I = 0; I < ItemCount; ++I)
      Bits += ItemLengths[Items[I].Symbol] + Items[I].ExtraBits;
    if (Bits < HeaderBits) {
      HeaderBits = Bits;
      Plan.Items = Items;
      Plan.ItemCount = ItemCount;
      Plan.ItemLengths = ItemLengths;
      Plan.OrderCount = OrderCount;
    }
    if (!Thorough || Allowed == 0)
      break;
  }
  Plan.Bits = HeaderBits;
  for (std::size_t S = 0; S < LiteralSymbols; ++S)
    Plan.Bits +=
        LiteralFrequencies[S] * (Dynamic.LiteralLengths[S] + (S > 256 ? LengthExtra[S - 257] : 0u));
  for (std::size_t S = 0; S < DistanceSymbols; ++S)
    Plan.Bits += DistanceFrequencies[S] * (Dynamic.DistanceLengths[S] + DistanceExtra[S]);
  return Plan;
}

}  // namespace
std::string TRowDeflater::Compress(const unsigned char* Bytes, std::size_t Count,
                                   std::size_t RowBytes) {
  assert(RowBytes >= 1);
  Begin("\x78\x01");  // deflate, 32 KiB window, no dictionary, fastest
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
      if (Shifted && At >= RowBytes + 2) {
        // The row above first: where it reaches the limit, nothing else is looked at. The
        // run of the byte before takes a tie, its distance is cheaper.
        Try(RowBytes);
        if (Length < Limit)
          Try(1, true);
        if (Length < Limit) {
          // The bytes at the found length and two to either side of it in the row above,
          // against the one here: only the distances whose byte agrees are tried.
          const std::uint64_t Differ = Load64(Bytes + At + Length - RowBytes - 2) ^
                                       (Bytes[At + Length] * 0x0101010101010101u);
          const std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu;
          // The high bit of each of the first five bytes that is 0 in Differ, but the
          // middle one's, the row above, tried already.
          std::uint64_t Agree = ~(((Differ & Low7) + Low7) | Differ) & 0x8080008080u;
          for (; Agree != 0 && Length < Limit; Agree &= Agree - 1)
            Try(RowBytes + 2 - FirstDiffering(Agree & -Agree));
        }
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
  return End(Bytes, Count);
}

void TRowDeflater::Begin(const char (&Header)[3]) {
  FOutput.assign(Header, 2);
  FBits = 0;
  FBitCount = 0;
  FTokens.clear();
  FLiteralFrequencies.assign(LiteralSymbols, 0);
  FDistanceFrequencies.assign(DistanceSymbols, 0);
}

std::string TRowDeflater::End(const unsigned char* Bytes, std::size_t Count) {
  if (FBitCount > 0)  // the last part byte
    FOutput += char(FBits);
  const std::uint32_t Adler = libdeflate_adler32(1, Bytes, Count);
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    FOutput += char(Adler >> Shift & 0xFF);
  if (FTokens.capacity() > BlockTokens / 4)
    std::vector<std::uint32_t>().swap(FTokens);
  return std::move(FOutput);
}

void TRowDeflater::CountTokens() {
  std::fill(FLiteralFrequencies.begin(), FLiteralFrequencies.end(), 0);
  std::fill(FDistanceFrequencies.begin(), FDistanceFrequencies.end(), 0);
  for (const std::uint32_t Token : FTokens) {
    if (Token & MatchFlag) {
      ++FLiteralFrequencies[257 + (Token >> 27)];
      ++FDistanceFrequencies[Token >> 9 & 31];
    } else {
      ++FLiteralFrequencies[Token];
    }
  }
}

std::string TRowDeflater::CompressSmallest(const unsigned char* Bytes, std::size_t Count) {
  assert(Count <= SmallestLimit);
  FThorough = true;
  Begin("\x78\xDA");  // deflate, 32 KiB window, no dictionary, smallest
  // The matches at each position: walking back along all the positions of the same
  // three bytes within reach, nearest first, each match longer than those before it is kept as a
  // reach: lengths up to End at its Distance (the nearest for those lengths).
  struct TReach {
    std::uint16_t End, Distance;
  };
  std::vector<TReach> Reaches;
  std::vector<std::uint32_t> FirstReach(Count + 1);
  {
    constexpr unsigned HashBits = 15;
    std::vector<std::int32_t> Head(std::size_t(1) << HashBits, -1), Previous(Count, -1);
    for (std::size_t At = 0; At < Count; ++At) {
      FirstReach[At] = std::uint32_t(Reaches.size());
      if (At + MinLength > Count)
        continue;
      const std::uint32_t Hash =
          (std::uint32_t(Bytes[At]) << 16 | std::uint32_t(Bytes[At + 1]) << 8 | Bytes[At + 2]) *
              0x9E3779B1u >>
          (32 - HashBits);
      const std::size_t Limit = std::min(MaxLength, Count - At);
      std::size_t Best = MinLength - 1;
      for (std::int32_t From = Head[Hash]; From >= 0 && At - std::size_t(From) <= MaxDistance;
           From = Previous[std::size_t(From)]) {
        const unsigned char* Earlier = Bytes + From;
        if (Earlier[Best] != Bytes[At + Best])
          continue;
        const std::size_t Length = MatchLength(Bytes + At, Earlier, Limit);
        if (Length > Best) {
          Best = Length;
          Reaches.push_back({std::uint16_t(Length), std::uint16_t(At - std::size_t(From))});
          if (Length == Limit)
            break;
        }
      }
      Previous[At] = Head[Hash];
      Head[Hash] = std::int32_t(At);
    }
    FirstReach[Count] = std::uint32_t(Reaches.size());
  }

  // Rounds of the cheapest path through the bytes, each priced by the codes the round
  // before would get (the first by the fixed codes); the round of the smallest block wins.
  std::array<std::uint32_t, 256> LiteralCost;
  std::array<std::uint32_t, MaxLength + 1> LengthCost;
  std::array<std::uint32_t, DistanceSymbols> DistanceCost;
  // Prices in sixteenths of a bit, from each symbol's bits (codes and extra bits).
  const auto Price = [&](const std::uint32_t* LiteralBits, const std::uint32_t* DistanceBits) {
    for (std::size_t S = 0; S < 256; ++S)
      LiteralCost[S] = LiteralBits[S];
    for (std::size_t L = MinLength; L <= MaxLength; ++L)
      LengthCost[L] = LiteralBits[257 + LengthCodes[L]] + 16 * LengthExtra[LengthCodes[L]];
    for (std::size_t D = 0; D < DistanceSymbols; ++D)
      DistanceCost[D] = DistanceBits[D] + 16 * DistanceExtra[D];
  };
  // A symbol's bits by its share of its alphabet's use (an unused one's as if used once,
  // and then some), in sixteenths.
  const auto Entropy = [](const std::uint32_t* Frequencies, std::size_t Count,
                          std::uint32_t* Bits) {
    std::uint64_t Total = 0;
    for (std::size_t S = 0; S < Count; ++S)
      Total += Frequencies[S];
    const double Log2Total = std::log2(double(std::max<std::uint64_t>(Total, 1)));
    for (std::size_t S = 0; S < Count; ++S)
      Bits[S] = std::uint32_t(
          std::lround(16 * (Frequencies[S] == 0 ? Log2Total + 1
                                                : Log2Total - std::log2(double(Frequencies[S])))));
  };
  {
    std::array<std::uint32_t, LiteralSymbols> LiteralBits;
    std::array<std::uint32_t, DistanceSymbols> DistanceBits;
    for (std::size_t S = 0; S < LiteralSymbols; ++S)
      LiteralBits[S] = 16u * FixedCodes.LiteralLengths[S];
    DistanceBits.fill(16 * 5);
    Price(LiteralBits.data(), DistanceBits.data());
  }
  std::vector<std::uint32_t> Cost(Count + 1), Step(Count + 1), BestTokens;
  std::size_t BestBits = SIZE_MAX;
  constexpr int Rounds = 12;
  for (int Round = 0; Round < Rounds; ++Round) {
    std::fill(Cost.begin(), Cost.end(), UINT32_MAX);
    Cost[0] = 0;
    for (std::size_t At = 0; At < Count; ++At) {
      const std::uint32_t Here = Cost[At];
      if (const std::uint32_t C = Here + LiteralCost[Bytes[At]]; C < Cost[At + 1]) {
        Cost[At + 1] = C;
        Step[At + 1] = Literal(Bytes[At]);
      }
      std::size_t Length = MinLength;
      for (std::uint32_t R = FirstReach[At]; R < FirstReach[At + 1]; ++R) {
        const std::size_t Distance = Reaches[R].Distance;
        const std::uint32_t Base = Here + DistanceCost[DistanceCode(Distance)];
        for (; Length <= Reaches[R].End; ++Length)
          if (const std::uint32_t C = Base + LengthCost[Length]; C < Cost[At + Length]) {
            Cost[At + Length] = C;
            Step[At + Length] = Match(Length, Distance);
          }
      }
    }
    // The path back from the end, then its tokens in order.
    FTokens.clear();
    for (std::size_t At = Count; At > 0;) {
      const std::uint32_t Token = Step[At];
      FTokens.push_back(Token);
      At -= Token & MatchFlag ? LengthBase[Token >> 27] + (Token & 0xFF) : 1;
    }
    std::reverse(FTokens.begin(), FTokens.end());
    CountTokens();
    if (const std::size_t Bits = WriteBlock(true, true); Bits < BestBits) {
      BestBits = Bits;
      BestTokens = FTokens;
    }
    ++FLiteralFrequencies[EndOfBlock];
    std::array<std::uint32_t, LiteralSymbols> LiteralBits;
    std::array<std::uint32_t, DistanceSymbols> DistanceBits;
    if (Round % 2 == 0) {
      Entropy(FLiteralFrequencies.data(), LiteralSymbols, LiteralBits.data());
      Entropy(FDistanceFrequencies.data(), DistanceSymbols, DistanceBits.data());
    } else {
      // Every other round by the lengths of the codes themselves (an unused one's as
      // the longest).
      std::array<std::uint8_t, LiteralSymbols> LiteralLengths;
      std::array<std::uint8_t, DistanceSymbols> DistanceLengths;
      CodeLengths(FLiteralFrequencies.data(), LiteralSymbols, 15, LiteralLengths.data());
      CodeLengths(FDistanceFrequencies.data(), DistanceSymbols, 15, DistanceLengths.data());
      for (std::size_t S = 0; S < LiteralSymbols; ++S)
        LiteralBits[S] = 16u * (LiteralLengths[S] == 0 ? 15u : LiteralLengths[S]);
      for (std::size_t S = 0; S < DistanceSymbols; ++S)
        DistanceBits[S] = 16u * (DistanceLengths[S] == 0 ? 15u : DistanceLengths[S]);
    }
    Price(LiteralBits.data(), DistanceBits.data());
  }

  FTokens = std::move(BestTokens);
  CountTokens();
  std::copy_n(FLiteralFrequencies.begin(), 256, FLiterals.begin());
  WriteBlock(true);
  FThorough = false;
  return End(Bytes, Count);
}

std::size_t TRowDeflater::WriteBlock(bool Last, bool Measure) {
  ++FLiteralFrequencies[EndOfBlock];
  TDynamicPlan Plan =
      PlanDynamic(FLiteralFrequencies.data(), FDistanceFrequencies.data(), false, FThorough);
  if (FThorough) {  // codes made for runs of lengths, where they make a smaller block
    const TDynamicPlan Even =
        PlanDynamic(FLiteralFrequencies.data(), FDistanceFrequencies.data(), true, true);
    if (Even.Bits < Plan.Bits)
      Plan = Even;
  }
  TCodes& Dynamic = Plan.Codes;
  const std::size_t LiteralCount = Plan.LiteralCount, DistanceCount = Plan.DistanceCount;
  const std::size_t ItemCount = Plan.ItemCount, OrderCount = Plan.OrderCount;
  const auto& Items = Plan.Items;
  const auto& ItemLengths = Plan.ItemLengths;
  std::array<std::uint16_t, LengthLengthSymbols> ItemCodes;
  const std::size_t DynamicBits = Plan.Bits;
  std::size_t FixedBits = 0;
  for (std::size_t S = 0; S < LiteralSymbols; ++S) {
    const std::size_t Extra = S > 256 ? LengthExtra[S - 257] : 0;
    FixedBits += FLiteralFrequencies[S] * (FixedCodes.LiteralLengths[S] + Extra);
  }
  for (std::size_t S = 0; S < DistanceSymbols; ++S)
    FixedBits += FDistanceFrequencies[S] * (5u + DistanceExtra[S]);
  const bool UseFixed = FixedBits <= DynamicBits;
  if (Measure) {
    --FLiteralFrequencies[EndOfBlock];
    return 3 + std::min(FixedBits, DynamicBits);
  }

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
  return 0;
}

}  // namespace quiltmark
