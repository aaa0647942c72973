/*
 * Tabulates a curve that keeps 0 and 255 but lowers the middle: 128 gives 85.
 */
#include "coverage.h"

namespace quiltmark {

namespace {

std::array<std::uint8_t, 256> BuildGamma() {
  std::array<std::uint8_t, 256> Table;
  for (int I = 0; I < 256; ++I)
    Table[I] = std::uint8_t(std::lround(255.0 * std::pow(I / 255.0, 1.6)));
  return Table;
}

}  // namespace

const std::array<std::uint8_t, 256>& CoverageGamma() {
  // Initialised once, even when threads race here.
  static const std::array<std::uint8_t, 256> Gamma = BuildGamma();
  return Gamma;
}

}  // namespace quiltmark
