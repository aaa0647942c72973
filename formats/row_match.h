// TRowMatcher: the match search of the row deflater (row_deflate.h), which looks only
// where rows of picture data repeat themselves: each byte is matched against the byte
// before it (runs of one index), the byte one row above (rows that repeat the row above,
// wholly or in stretches) and a pixel or two beside it, and where none of those matches,
// a pixel beside the byte two rows above (edges that slant a pixel every other row).
// Where the row above matches as far as a match may go, the fastest search looks no
// further; the closer one also tries the byte before, whose distance costs no extra bits.
//
// It is inline, for the deflater's loop over the bytes, which calls it once a token.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "deflate_codes.h"

namespace quiltmark {

namespace row_match {

// Eight bytes from memory as a number, the first byte lowest, on any processor.
inline std::uint64_t Load64(const unsigned char* Bytes) {
  std::uint64_t Word;
  std::memcpy(&Word, Bytes, 8);
  if constexpr (std::endian::native == std::endian::big)
    Word = __builtin_bswap64(Word);
  return Word;
}

// The number of the first byte in which two words of Load64 differ. Precondition:
// Differ != 0.
inline std::size_t FirstDiffering(std::uint64_t Differ) {
  return std::size_t(std::countr_zero(Differ)) / 8;
}

// How many bytes from A on equal those from B, up to Limit. B may overlap A (B < A).
// Sixteen bytes are compared at a time where the processor has SSE2, eight otherwise.
inline std::size_t MatchLength(const unsigned char* A, const unsigned char* B, std::size_t Limit) {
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

}  // namespace row_match

class TRowMatcher {
public:
  struct TMatch {
    std::size_t Length = 0, Distance = 0;  // a match where Length >= MinMatchLength
  };

  // For rows of RowBytes bytes, the closer search where Closer. Precondition: RowBytes >= 1.
  TRowMatcher(std::size_t RowBytes, bool Closer) : FRowBytes(RowBytes), FCloser(Closer) {
    // The row above, then a pixel or two to either side (edges that slant), at a byte an
    // index; at fewer bits the shifts are whole bytes all the same.
    for (const std::ptrdiff_t Shift : {0, -1, 1, -2, 2}) {
      const std::ptrdiff_t D = std::ptrdiff_t(RowBytes) + Shift;
      if (D > 1 && std::size_t(D) <= MaxMatchDistance)
        FCandidates[FCandidateCount++] = std::size_t(D);
    }
    FShifted = RowBytes >= 8 && RowBytes + 2 <= MaxMatchDistance;
    FTwoRowsUp = FShifted && 2 * RowBytes + 1 <= MaxMatchDistance;
  }

  // How many bytes before a byte the search reads at most.
  std::size_t History() const { return std::min(2 * FRowBytes + 2, MaxMatchDistance); }

  // The longest match found for the bytes from At on, of at most Limit bytes, greedily.
  // Preconditions: Limit <= MaxMatchLength; Bytes[At] on are the stream's next Limit
  // bytes, and the At bytes before them the stream's before those: History() of them at
  // least, or all.
  TMatch Find(const unsigned char* Bytes, std::size_t At, std::size_t Limit) const {
    using namespace row_match;
    const std::size_t RowBytes = FRowBytes;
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
      if (FShifted && At >= RowBytes + 2) {
        // The row above first: where it reaches the limit, nothing else is looked at (but
        // the byte before, by the closer search). The run of the byte before takes a tie,
        // its distance is cheaper. Then two pixels to
        // either side in the row above (edges that slant by a pixel or two a row), and
        // where that leaves a literal, a pixel to either side two rows above (edges that
        // slant by a pixel every other row).
        Try(RowBytes);
        if (Length < Limit || FCloser)
          Try(1, true);
        if (Length < Limit)
          TryAround(RowBytes, 2, false);
        if (Length < MinMatchLength && FTwoRowsUp && At >= 2 * RowBytes + 1)
          TryAround(2 * RowBytes, 1, true);
      } else {
        Try(1, true);
        for (std::size_t I = 0; I < FCandidateCount && Length < Limit; ++I)
          if (FCandidates[I] <= At)
            Try(FCandidates[I]);
      }
    } else if (At >= 1) {
      Length = MatchLength(Bytes + At, Bytes + At - 1, Limit);
      Distance = 1;
    }
    return {Length, Distance};
  }

private:
  std::size_t FRowBytes;
  bool FCloser;
  std::array<std::size_t, 5> FCandidates;
  std::size_t FCandidateCount = 0;
  bool FShifted, FTwoRowsUp;  // rows long enough for the five distances to be tried together
};

}  // namespace quiltmark
