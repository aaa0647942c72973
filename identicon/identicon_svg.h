// An identicon as an SVG picture: the same design as the raster renderer draws, in
// vector form for web pages.
//
// The picture is Size x Size with the viewBox in the raster's pixel units: a background
// square, then the nine patches in drawing order, each one <path> in the foreground
// colour with fill-rule="evenodd" (an inverted patch is the cell with the figure cut
// out as a hole; a patch with nothing to draw is left out). Patches are separate paths
// because they overlap by a pixel: in one even-odd path the overlaps would cancel.
// Coordinates are written with the fewest digits that read back as the same float.
//
// IdenticonSvg throws std::invalid_argument for a negative Size.
#pragma once

#include <cstdint>
#include <string>

namespace quiltmark {

std::string IdenticonSvg(std::int32_t Value, int Size);

}  // namespace quiltmark
