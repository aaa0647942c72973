// From a pixel's signed coverage to the alpha with which the fill colour is blended.
#pragma once

#include <array>
#include <cstdint>

// Gamma[i] = 255 * (i / 255)^1.6, rounded; built once, on first use, and never changed.
const std::array<std::uint8_t, 256>& CoverageGamma();

// The even-odd fold: V = |floor(c * 65536)| taken modulo 131072 and mirrored above
// 65535, so V rises from 0 to 65535 as |c| goes from 0 to 1 and falls back at 2.
std::uint32_t EvenOddCoverage(double Coverage);

// The blend alpha for a folded coverage V (0..65535) and a fill colour alpha.
std::uint8_t CoverageAlpha(std::uint32_t V, std::uint8_t ColorAlpha);
