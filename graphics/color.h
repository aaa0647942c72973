// Pixel colour of the ARGB raster.
#pragma once

#include <cstdint>

namespace quiltmark {

// Alpha in bits 24-31, red in 16-23, green in 8-15, blue in 0-7. On a little-endian
// machine a pixel's bytes therefore run blue, green, red, alpha in memory.
using TColor32 = std::uint32_t;

constexpr TColor32 Color32(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue,
                           std::uint8_t Alpha = 255) {
  return TColor32(Alpha) << 24 | TColor32(Red) << 16 | TColor32(Green) << 8 | Blue;
}

constexpr std::uint8_t AlphaComponent(TColor32 C) { return std::uint8_t(C >> 24); }
constexpr std::uint8_t RedComponent(TColor32 C) { return std::uint8_t(C >> 16); }
constexpr std::uint8_t GreenComponent(TColor32 C) { return std::uint8_t(C >> 8); }
constexpr std::uint8_t BlueComponent(TColor32 C) { return std::uint8_t(C); }

}  // namespace quiltmark
