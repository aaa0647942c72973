// PNG's row filters, which store each byte of a row as its difference from a prediction
// made of the bytes before it and above it (0 outside the picture), so that deflate finds
// runs where the picture has steps and slopes.
//
// The palette rows are filtered at a byte a pixel whatever their bit depth, as the format
// takes them; the RGBA rows, four bytes a pixel, take the up filter alone as they are made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "color.h"

namespace quiltmark {

// Height rows of RowBytes bytes, each a filter byte and RowBytes - 1 bytes of packed
// indices, into Out (which may not overlap Rows) with Filter (1 sub, 2 up, 3 average,
// 4 Paeth), each after that filter's byte. Precondition: 1 <= Filter <= 4.
void FilterRows(const std::uint8_t* Rows, std::size_t RowBytes, std::size_t Height, int Filter,
                std::uint8_t* Out);

// The Width pixels of Line as red, green, blue and alpha bytes, each minus the same byte of
// the pixel above (Above, or none for the first row), into Out: the up filter's row after
// its filter byte.
void UpFilterRgbaRow(const TColor32* Line, const TColor32* Above, std::size_t Width,
                     std::uint8_t* Out);

}  // namespace quiltmark
