// TBitmap32: the ARGB raster that the renderer draws into, a view shows and the
// BMP writer stores.
//
// Pixel memory is Width x Height TColor32 values, row after row from the top row,
// each row from left to right, rows Stride pixels apart: pixel (x, y) is element
// x + y * Stride. The raster's own memory has no gap between rows (Stride == Width);
// memory of the caller's (UsePixels) may have one. A raster with a side 0 is empty and
// has no pixel memory.
//
// The raster reports content changes through OnChange and size changes through
// OnResize, so a view can repaint. Copying is not allowed: a view owns its raster.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>

#include "color.h"

namespace quiltmark {

class TBitmap32 {
public:
  TBitmap32() = default;
  TBitmap32(const TBitmap32&) = delete;
  TBitmap32& operator=(const TBitmap32&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FBits == nullptr; }

  // A negative argument counts as 0. The current size again does nothing; any other
  // size discards the old pixels, makes new ones that are all 0 (transparent black),
  // then reports a change and a resize. Throws std::bad_alloc when the memory cannot
  // be had; the raster is then empty.
  void SetSize(int NewWidth, int NewHeight);

  // Draws into the caller's memory from now on, without copying it: Height rows of
  // Width pixels, Stride pixels apart, which must outlive their use here. The raster's
  // own memory is freed; SetSize makes new memory of its own again. Reports a change
  // and a resize. Preconditions: Pixels is not null, Width and Height > 0,
  // Stride >= Width.
  void UsePixels(TColor32* Pixels, int Width, int Height, std::size_t Stride);

  // Sets every pixel to FillColor, without blending, and reports a change.
  // Does nothing on an empty raster.
  void Clear(TColor32 FillColor);

  // The pixel memory, or nullptr when the raster is empty.
  TColor32* Bits() { return FBits; }
  const TColor32* Bits() const { return FBits; }

  // The distance of the rows in pixels: Width but in the caller's memory.
  std::size_t Stride() const { return FStride; }

  // Precondition: 0 <= Y < Height.
  TColor32* ScanLine(int Y);
  const TColor32* ScanLine(int Y) const;

  // Precondition: 0 <= X < Width and 0 <= Y < Height.
  TColor32 Pixel(int X, int Y) const { return ScanLine(Y)[X]; }

  // Number of pixels, computed without overflow.
  std::size_t PixelCount() const { return std::size_t(FWidth) * std::size_t(FHeight); }

  // Reports a change of the pixels to the listener; drawing code calls it after it wrote.
  void Changed() const;

  std::function<void()> OnChange;
  std::function<void()> OnResize;

private:
  struct FreeDeleter {
    void operator()(TColor32* P) const { std::free(P); }
  };

  int FWidth = 0;
  int FHeight = 0;
  std::size_t FStride = 0;
  TColor32* FBits = nullptr;  // FOwn's or the caller's
  std::unique_ptr<TColor32[], FreeDeleter> FOwn;
};

}  // namespace quiltmark
