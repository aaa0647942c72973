/*
 * Makes the numbers a block's codes consist of. Symbol counts become code lengths in CodeLengths,
 * and CanonicalCodes derives the codes from the lengths alone, which is why a header need send
 * only lengths; RunLengthItems packs those for it. The fixed codes are built at start-up by the
 * same CanonicalCodes, so a static initialiser in another file must not count on them.
 */
#include "deflate_codes.h"

#include <algorithm>
#include <cassert>

namespace quiltmark {

namespace {

constexpr std::array<std::uint8_t, 256> ReversedBytes = [] {
  std::array<std::uint8_t, 256> Table{};
  for (unsigned B = 0; B < 256; ++B)
    for (unsigned Bit = 0; Bit < 8; ++Bit)
      Table[B] |= std::uint8_t((B >> Bit & 1) << (7 - Bit));
  return Table;
}();

}  // namespace

void CodeLengths(const std::uint32_t* Frequencies, std::size_t Count, unsigned MaxBits,
                 std::uint8_t* Lengths) {
  assert(Count <= LiteralSymbols && MaxBits <= 15);
  // The symbols in use by frequency, rarest first: frequency above, symbol below.
  std::array<std::uint32_t, LiteralSymbols> Sorted;
  std::size_t Used = 0;
  for (std::size_t S = 0; S < Count; ++S) {
    Lengths[S] = 0;
    // A symbol is below 286 and so fits the low 9 bits, which leaves 23 for the frequency. Equal
    // frequencies sort by symbol.
    if (Frequencies[S] != 0)
      Sorted[Used++] = Frequencies[S] << 9 | std::uint32_t(S);
  }
  // The merging below needs two weights. If only symbol 3 is in use, symbol 0 becomes its partner;
  // if none is, symbols 0 and 1 get the codes.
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
  // Each round joins the two lightest of the unread leaves, from Leaf on, and the parentless
  // nodes, from Root to Next - 1. On equal weights the leaf is taken, which keeps the tree
  // shallow.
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
  // A parent always lies above its children in A, so going down finds its depth ready.
  A[N - 2] = 0;
  for (std::size_t Next = N - 2; Next-- > 0;)
    A[Next] = A[A[Next]] + 1;
  std::ptrdiff_t Internal = std::ptrdiff_t(N) - 2, Out = std::ptrdiff_t(N) - 1;
  // Of the Available nodes at a depth, Taken are internal and the rest are leaves; each internal
  // one gives two nodes to the next depth. Weights 1, 1, 2, 4 end as depths 3, 3, 2, 1.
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
  // Each round lowers the sum by one unit and keeps the number of codes: one leaves MaxBits, and a
  // shorter one at L becomes two at L + 1. With MaxBits 3, depths 1, 2, 3, 4, 4 are cut to 1, 2,
  // 3, 3, 3, a sum of 9 against 8; one round makes them 1, 3, 3, 3, 3.
  for (; Total > (1u << MaxBits); --Total) {
    --PerLength[MaxBits];
    for (unsigned L = MaxBits - 1; L > 0; --L)
      if (PerLength[L] != 0) {
        --PerLength[L];
        PerLength[L + 1] += 2;
        break;
      }
  }
  // Sorted runs from the rarest, so the longest lengths go out first and a commoner symbol never
  // gets a longer code.
  std::size_t I = 0;
  for (unsigned L = MaxBits; L > 0; --L)
    for (std::uint32_t K = 0; K < PerLength[L]; ++K)
      Lengths[Sorted[I++] & 511] = std::uint8_t(L);
}

void CanonicalCodes(const std::uint8_t* Lengths, std::size_t Count, std::uint16_t* Codes) {
  std::array<std::uint16_t, 17> PerLength{}, Next{};
  for (std::size_t S = 0; S < Count; ++S)
    ++PerLength[Lengths[S]];
  // Unused symbols must not shift the first codes.
  PerLength[0] = 0;
  // Lengths 3, 3, 2, 1 give first codes 0, 2 and 6 for lengths 1 to 3, and so the codes 110, 111,
  // 10 and 0.
  for (unsigned L = 1, Code = 0; L <= 16; ++L) {
    Code = (Code + PerLength[L - 1]) << 1;
    Next[L] = std::uint16_t(Code);
  }
  for (std::size_t S = 0; S < Count; ++S) {
    if (Lengths[S] == 0)
      continue;
    const unsigned Code = Next[Lengths[S]]++;
    // All 16 bits are reversed, then the unused low ones shifted out: 110 of length 3 becomes
    // 0x6000, and 011 after the shift by 13.
    const unsigned Reversed =
        unsigned(ReversedBytes[Code & 0xFF] << 8 | ReversedBytes[Code >> 8]) >> (16 - Lengths[S]);
    Codes[S] = std::uint16_t(Reversed);
  }
}

std::size_t RunLengthItems(const std::uint8_t* Lengths, std::size_t Count, TLengthItem* Items) {
  std::size_t Made = 0;
  for (std::size_t I = 0; I < Count;) {
    const std::uint8_t Value = Lengths[I];
    std::size_t Run = 1;
    while (I + Run < Count && Lengths[I + Run] == Value)
      ++Run;
    I += Run;
    if (Value == 0) {
      for (; Run >= 11; Run -= std::min<std::size_t>(Run, 138))
        Items[Made++] = {18, std::uint8_t(std::min<std::size_t>(Run, 138) - 11), 7};
      for (; Run >= 3; Run -= std::min<std::size_t>(Run, 10))
        Items[Made++] = {17, std::uint8_t(std::min<std::size_t>(Run, 10) - 3), 3};
    }
    // The value goes out once before symbol 16 can repeat it, and 16 needs three repeats, hence 4.
    // Zeros arrive here with fewer than 3 left.
    if (Run >= 4) {
      Items[Made++] = {Value, 0, 0};
      for (--Run; Run >= 3; Run -= std::min<std::size_t>(Run, 6))
        Items[Made++] = {16, std::uint8_t(std::min<std::size_t>(Run, 6) - 3), 2};
    }
    for (; Run > 0; --Run)
      Items[Made++] = {Value, 0, 0};
  }
  return Made;
}

const TCodes FixedCodes = [] {
  TCodes Codes{};
  for (std::size_t S = 0; S < LiteralSymbols; ++S)
    Codes.LiteralLengths[S] = S < 144 ? 8 : S < 256 ? 9 : S < 280 ? 7 : 8;
  Codes.DistanceLengths.fill(5);
  // The canonical codes count the two unsent symbols of length 8 after the others.
  std::array<std::uint8_t, 288> Lengths{};
  std::copy(Codes.LiteralLengths.begin(), Codes.LiteralLengths.end(), Lengths.begin());
  // Without these two the 9-bit codes would start at 396 instead of 400.
  Lengths[286] = Lengths[287] = 8;
  std::array<std::uint16_t, 288> All{};
  CanonicalCodes(Lengths.data(), Lengths.size(), All.data());
  std::copy(All.begin(), All.begin() + LiteralSymbols, Codes.LiteralCodes.begin());
  CanonicalCodes(Codes.DistanceLengths.data(), DistanceSymbols, Codes.DistanceCodes.data());
  return Codes;
}();

}  // namespace quiltmark
