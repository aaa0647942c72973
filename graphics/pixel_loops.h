// The loops over many pixels that wide registers speed up: setting a stretch of pixels
// to one colour (the background of every row, the fully covered spans of every fill),
// blending one colour over one background at each of the 256 gamma steps (the table
// that a fill reads for pixels still on the background), and marking the pixels of a
// row that differ from another's (a PNG's palette rows: most of a row repeats the row
// above, whose indices it takes).
//
// In large pictures these loops are a good part of the work. The baseline build stores
// at most 16 bytes at a time; the AVX2 path stores 32, four to a turn. Render/<side>
// measures the fill's loops and EncodePng/<side> the marking; a build with
// QUILTMARK_NO_AVX2 defined gives the baseline's figures to set beside them.
//
// The path is chosen once, from what the processor has. The AVX2 loops are built for x86
// only (not with QUILTMARK_NO_AVX2 defined); other processors and WebAssembly take the
// baseline. Both give the same pixels: the loops are integer arithmetic and stores, and
// the tests hold the paths against each other. Comparing rows, the baseline takes 16
// pixels at a time where the processor has SSE2 (every x86-64) and AVX2 32.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "color.h"

namespace quiltmark {

// Sets Count pixels from Pixels on to Color. Count may be 0.
void FillPixels(TColor32* Pixels, std::ptrdiff_t Count, TColor32 Color);

// Colors[i] = BlendPixel(Color, Gamma[i], Background) for every step i of the gamma table.
void BlendSteps(TColor32 Color, TColor32 Background, std::array<TColor32, 256>& Colors);

// A bit for each of the Count pixels from A on, bit I set where A[I] differs from B[I].
// Precondition: Count <= 64.
std::uint64_t DifferingPixels(const TColor32* A, const TColor32* B, std::size_t Count);

// The ways the loops can run.
enum class TPixelPath { Baseline, Avx2 };
bool PixelPathAvailable(TPixelPath Path);
// For tests and measurements. Precondition: the path is available, and no thread is
// drawing.
void SelectPixelPath(TPixelPath Path);

}  // namespace quiltmark
