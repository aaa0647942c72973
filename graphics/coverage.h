// From a pixel's signed coverage to the alpha with which the fill colour is blended.
// The functions are inline: the fill calls them for every pixel that an edge crosses.
#pragma once

#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quiltmark {

// Gamma[i] = 255 * (i / 255)^1.6, rounded; built once, on first use, and never changed.
const std::array<std::uint8_t, 256>& CoverageGamma();

// Coverage in fixed point, in units of 2^-24 of a pixel's area.
//
// The sums that make a coverage carry rounding errors far below 2^-24. Rounding to that
// grid gives exact geometry its exact coverage: a pixel covered by exactly one half must
// give V = 32768 below, and a hair above it would already reach the next gamma step.
using TFixedCoverage = std::int64_t;

// Precondition: |Area| < 2^27, far beyond any real coverage.
inline TFixedCoverage FixedCoverage(double Area) {
  assert(std::fabs(Area) < 0x1p27);
  // Adding 1.5 * 2^52 rounds to an integer (ties to even) and leaves it in the low bits
  // of the sum's mantissa. The scaling by a power of two is exact.
  // The bits are copied rather than std::bit_cast, which not every standard library has;
  // compilers make the same single move of it.
  constexpr double Shift = 0x1.8p52;
  const double Sum = Area * 0x1p24 + Shift;
  std::int64_t Bits, ShiftBits;
  std::memcpy(&Bits, &Sum, sizeof Bits);
  std::memcpy(&ShiftBits, &Shift, sizeof ShiftBits);
  return Bits - ShiftBits;
}

// The part of a piece of edge within one cell that lies right of the piece in that cell:
// the piece runs from x = L to x = R with signed height H, and the cell ends at CellEnd.
inline TFixedCoverage RightOfPiece(double H, double CellEnd, double L, double R) {
  return FixedCoverage(H * (CellEnd - (L + R) / 2));
}

// The even-odd fold: V = |floor(c * 65536)| taken modulo 131072 and mirrored above
// 65535, so V rises from 0 to 65535 as |c| goes from 0 to 1 and falls back at 2.
inline std::uint32_t EvenOddFold(TFixedCoverage Coverage) {
  const std::int64_t Fixed = Coverage >> 8;  // floor(c * 65536): the shift rounds down
  const std::uint64_t Magnitude = Fixed < 0 ? 0 - std::uint64_t(Fixed) : std::uint64_t(Fixed);
  const std::uint32_t V = std::uint32_t(Magnitude & 0x1FFFF);
  return V >= 65536 ? 131071 - V : V;
}

inline std::uint32_t EvenOddCoverage(double Coverage) {
  if (!(std::fabs(Coverage) < 0x1p27))  // not a number, or beyond any real coverage
    return 0;
  return EvenOddFold(FixedCoverage(Coverage));
}

// The step of the gamma table for a folded coverage V (0..65535) under a fill colour
// alpha A, given as Scale = A * 257: floor(V * A * 257 / 2^24).
inline std::uint32_t GammaStep(std::uint32_t V, std::uint32_t Scale) {
  assert(V <= 65535);
  return std::uint32_t((std::uint64_t(V) * Scale) >> 24);
}

// The blend alpha for a folded coverage V (0..65535) and a fill colour alpha.
inline std::uint8_t CoverageAlpha(std::uint32_t V, std::uint8_t ColorAlpha,
                                  const std::array<std::uint8_t, 256>& Gamma = CoverageGamma()) {
  return Gamma[GammaStep(V, ColorAlpha * 257u)];
}

}  // namespace quiltmark
