#include "bitmap32.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace quiltmark {

void TBitmap32::SetSize(int NewWidth, int NewHeight) {
  NewWidth = std::max(NewWidth, 0);
  NewHeight = std::max(NewHeight, 0);
  if (NewWidth == FWidth && NewHeight == FHeight)
    return;

  FBits.reset();
  FWidth = 0;
  FHeight = 0;
  if (NewWidth > 0 && NewHeight > 0) {
    // calloc gives zeroed pages lazily, so a large raster costs nothing until drawn.
    const std::size_t Count = std::size_t(NewWidth) * std::size_t(NewHeight);
    auto* Memory = static_cast<TColor32*>(std::calloc(Count, sizeof(TColor32)));
    if (Memory == nullptr)
      throw std::bad_alloc();
    FBits.reset(Memory);
  }
  FWidth = NewWidth;
  FHeight = NewHeight;
  Changed();
  if (OnResize)
    OnResize();
}

void TBitmap32::Clear(TColor32 FillColor) {
  if (Empty())
    return;
  std::fill_n(FBits.get(), PixelCount(), FillColor);
  Changed();
}

TColor32* TBitmap32::ScanLine(int Y) {
  assert(Y >= 0 && Y < FHeight);
  return FBits.get() + std::size_t(Y) * std::size_t(FWidth);
}

const TColor32* TBitmap32::ScanLine(int Y) const {
  assert(Y >= 0 && Y < FHeight);
  return FBits.get() + std::size_t(Y) * std::size_t(FWidth);
}

void TBitmap32::Changed() const {
  if (OnChange)
    OnChange();
}

}  // namespace quiltmark
