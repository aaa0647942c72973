/*
 * Keeps the raster's size, stride and pixel pointer in step while its memory is either its own or
 * the caller's. Both ways of changing it set every field before reporting, so a listener that
 * reads the raster sees the new state.
 */
#include "bitmap32.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace quiltmark {

void TBitmap32::SetSize(int NewWidth, int NewHeight) {
  NewWidth = std::max(NewWidth, 0);
  NewHeight = std::max(NewHeight, 0);
  // The pointer comparison fails for borrowed memory, so even an unchanged size then gets memory
  // of its own.
  if (NewWidth == FWidth && NewHeight == FHeight && FBits == FOwn.get())
    return;

  // Emptying the fields first leaves a consistent empty raster if the allocation below throws.
  FOwn.reset();
  FBits = nullptr;
  FWidth = 0;
  FHeight = 0;
  FStride = 0;
  if (NewWidth > 0 && NewHeight > 0) {
    // calloc gives zeroed pages lazily, so a large raster costs nothing until drawn.
    const std::size_t Count = std::size_t(NewWidth) * std::size_t(NewHeight);
    auto* Memory = static_cast<TColor32*>(std::calloc(Count, sizeof(TColor32)));
    if (Memory == nullptr)
      throw std::bad_alloc();
    FOwn.reset(Memory);
    FBits = Memory;
  }
  // Sides are kept even without pixels: (0, 7) gives height 7 and null bits.
  FWidth = NewWidth;
  FHeight = NewHeight;
  FStride = std::size_t(NewWidth);
  Changed();
  if (OnResize)
    OnResize();
}

void TBitmap32::UsePixels(TColor32* Pixels, int Width, int Height, std::size_t Stride) {
  assert(Pixels != nullptr && Width > 0 && Height > 0 && Stride >= std::size_t(Width));
  FOwn.reset();
  FBits = Pixels;
  FWidth = Width;
  FHeight = Height;
  FStride = Stride;
  Changed();
  if (OnResize)
    OnResize();
}

void TBitmap32::Clear(TColor32 FillColor) {
  if (Empty())
    return;
  if (FStride == std::size_t(FWidth))
    std::fill_n(FBits, PixelCount(), FillColor);
  else
    for (int Y = 0; Y < FHeight; ++Y)
      std::fill_n(ScanLine(Y), FWidth, FillColor);
  Changed();
}

TColor32* TBitmap32::ScanLine(int Y) {
  assert(Y >= 0 && Y < FHeight);
  return FBits + std::size_t(Y) * FStride;
}

const TColor32* TBitmap32::ScanLine(int Y) const {
  assert(Y >= 0 && Y < FHeight);
  return FBits + std::size_t(Y) * FStride;
}

void TBitmap32::Changed() const {
  if (OnChange)
    OnChange();
}

}  // namespace quiltmark
