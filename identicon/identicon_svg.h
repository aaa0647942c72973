// An identicon as an SVG picture: the same design as the raster renderer draws, in
// vector form for web pages.
//
// The picture is Size x Size with the viewBox in the raster's pixel units: a background
// square, then one group in the foreground colour with fill-rule="evenodd" holding the
// nine patches in drawing order, each one <path> (an inverted patch is the cell with the
// figure cut out as a hole; a patch with nothing to draw is left out). Patches are
// separate paths because they overlap by a pixel: in one even-odd path the overlaps
// would cancel. Every coordinate is within 1/200 pixel of the renderer's, with the
// fewest decimals that keep it so (and keep librsvg's sampling, identicon_svg.cpp),
// whole where it is whole; each step is written absolute or relative,
// whichever is shorter, with no space that SVG's number syntax does not need. No id is
// used, so that the same page can hold many pictures inline.
//
// IdenticonSvg throws std::invalid_argument for a negative Size.
#pragma once

#include <cstdint>
#include <string>

namespace quiltmark {

std::string IdenticonSvg(std::int32_t Value, int Size);

}  // namespace quiltmark
