// Floats as the fewest decimal digits that read back as the same float.
#pragma once

#include <string>

namespace quiltmark {

// Appends Number as std::to_chars writes a float: the fewest significant digits that read back
// as the same float (of those, the nearest, ties to even), in fixed or scientific
// notation, whichever is shorter (fixed on a tie). std::to_chars itself is not in every
// standard library. Zero of either sign is "0". The float's exact value and the bounds of the range
// that reads back as it (half-way to its neighbours) are written out in decimal, digits aligned;
// then the most digits are dropped that still leave a rounding of the value inside the range.
void AppendShortest(std::string& Text, float Number);

}  // namespace quiltmark
