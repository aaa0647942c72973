// A PNG palette picture's colours and rows: the colours of a raster of at most 256 of
// them, each pixel's index into them, and rows of indices packed to 1, 2 or 4 bits.
//
// Colours take their indices in the order they first appear, row after row and left to
// right; the encoder may reorder them afterwards. MapRow is the plain mapping, a pixel at a
// time. Most rows of an identicon repeat the row above almost whole, so MapRowBelow, the
// fast path, copies the indices above and looks up only the pixels that differ, found 64
// at a time; MapRows takes the first for a picture's first row and the second for the
// others. The benchmark case EncodePng/<side> (bench/render_bench.cpp) measures the
// mapping and the packing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "color.h"

namespace quiltmark {

class TPalette {
public:
  // Forgets every colour, touching only the table's slots that were taken.
  void Clear();

  // The index of each of the Width pixels of Line, a byte each, into Out, adding the
  // colours not seen before; false past 256 colours (Out and the palette are then
  // partly filled).
  bool MapRow(const TColor32* Line, std::size_t Width, std::uint8_t* Out);
  // The same for a row below another: Above is the row above Line and AboveIndices its
  // indices, which Out may not overlap.
  bool MapRowBelow(const TColor32* Line, const TColor32* Above, const std::uint8_t* AboveIndices,
                   std::size_t Width, std::uint8_t* Out);
  // Both over Height rows of Width pixels, Stride pixels apart from Pixels on, into rows
  // of indices OutStride bytes apart from Out on.
  bool MapRows(const TColor32* Pixels, std::size_t Stride, std::size_t Width, std::size_t Height,
               std::uint8_t* Out, std::size_t OutStride);

  int Count() const { return FCount; }
  TColor32 Colour(int Index) const { return FColours[std::size_t(Index)]; }

  // The new index of each colour for a palette that runs along the line between the two
  // colours farthest apart (as points of alpha, red, green and blue), from the first of
  // them to appear; colours equally far along keep their order.
  std::array<std::uint8_t, 256> BlendOrder() const;

  // Gives each colour its new index. Precondition: NewIndex is a permutation of the
  // indices.
  void Reorder(const std::array<std::uint8_t, 256>& NewIndex);

private:
  static constexpr std::int16_t Empty = -1;
  struct TSlot {
    TColor32 FColour;
    std::int16_t FIndex;
  };
  static std::array<TSlot, 1024> MakeEmptySlots();

  // The colour's index, a new one for a new colour, or -1 when 256 are taken.
  int Add(TColor32 Colour);

  // An open-addressed table four times the palette's largest size.
  std::array<TSlot, 1024> FSlots = MakeEmptySlots();
  std::array<TColor32, 256> FColours;
  std::array<std::uint16_t, 256> FSlotOf;  // each colour's slot, to empty them again
  int FCount = 0;
};

// The bits an index takes for a palette of Colours colours: 1, 2, 4 or 8.
int DepthFor(int Colours);

// The bytes of a row of Width indices at Depth bits each, with its filter byte.
std::size_t RowBytesAt(std::size_t Width, int Depth);

// Width indices of a byte each, packed from the high bits of each byte at Depth bits (1,
// 2, 4, or 8 for a plain copy), into Out, which may be In itself or lie before it.
void PackIndices(const std::uint8_t* In, std::size_t Width, int Depth, std::uint8_t* Out);

// Height rows of a byte an index, each after its filter byte (Width + 1 bytes a row),
// packed at Depth into Out (which may be Rows itself or lie before it), each after its
// filter byte: 0, none.
void PackRows(const std::uint8_t* Rows, std::size_t Width, std::size_t Height, int Depth,
              std::uint8_t* Out);

}  // namespace quiltmark
