// The sixteen figures of a patch, each a polygon in the unit square of one cell, x right
// and y down, and the same figures inverted.
#pragma once

#include <array>

#include "geometry.h"

namespace quiltmark {

extern const std::array<TArrayOfFloatPoint, 16> Figures;

// The cell with each figure's even-odd region taken out (empty for the whole cell). The
// build writes this table with the polygon difference, so the library itself never links
// the clipping library; inverted_figures_test checks it against a fresh difference.
extern const std::array<TArrayOfArrayOfFloatPoint, 16> InvertedFigures;

}  // namespace quiltmark
