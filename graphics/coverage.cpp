#include "coverage.h"

#include <cassert>
#include <cmath>

namespace {

std::array<std::uint8_t, 256> BuildGamma() {
  std::array<std::uint8_t, 256> Table;
  for (int I = 0; I < 256; ++I)
    Table[I] = std::uint8_t(std::lround(255.0 * std::pow(I / 255.0, 1.6)));
  return Table;
}

}  // namespace

const std::array<std::uint8_t, 256>& CoverageGamma() {
  static const std::array<std::uint8_t, 256> Gamma = BuildGamma();
  return Gamma;
}

std::uint32_t EvenOddCoverage(double Coverage) {
  if (!std::isfinite(Coverage))
    return 0;
  // The sums carry rounding errors far below 2^-24. Snapping them to that grid gives
  // exact geometry its exact coverage: a pixel covered by exactly one half must give
  // V = 32768, and one hair above it would already reach the next gamma step.
  const double Snapped = std::round(Coverage * 0x1p24) * 0x1p-24;
  const double V = std::fmod(std::fabs(std::floor(Snapped * 65536.0)), 131072.0);
  return V >= 65536 ? std::uint32_t(131071 - V) : std::uint32_t(V);
}

std::uint8_t CoverageAlpha(std::uint32_t V, std::uint8_t ColorAlpha) {
  assert(V <= 65535);
  return CoverageGamma()[(std::uint64_t(V) * ColorAlpha * 257) >> 24];
}
