// An identicon as an SVG picture: the same design as the raster renderer draws, in
// vector form for web pages.
//
// The picture is Size x Size. Its viewBox counts twelfths of a pixel from half a pixel
// before the picture, where the patches of the first row and column begin: there every
// corner the renderer computes is a whole number (a quarter of a patch is Size + 3
// twelfths, a cell 4 Size), written exactly, and so librsvg and browsers draw what they
// would from the renderer's coordinates in full. The <svg> element carries the
// foreground colour; the background, a square over the whole view box, is the first
// path, with its own colour, and each of the nine patches that draws something is one
// path after it, in drawing order (an inverted patch is the cell with the figure cut
// out). Patches are separate paths because they overlap by a pixel and are filled one
// after another, as the renderer fills them. Each patch's polygons keep the renderer's
// order and first corners, its further polygons run the other way round from its first,
// and the paths need no fill rule: under the default non-zero rule every patch covers
// what it covers under even-odd, and a browser draws the pixels where its polygons meet
// as under even-odd (identicon_svg.cpp). No closing command (a fill closes each
// polygon); each step is absolute or relative, whichever is shorter, with no space that
// SVG's number syntax does not need. No id is used, so that the same page can hold many
// pictures inline.
//
// IdenticonSvg throws std::invalid_argument for a negative Size.
#pragma once

#include <cstdint>
#include <string>

namespace quiltmark {

std::string IdenticonSvg(std::int32_t Value, int Size);

}  // namespace quiltmark
