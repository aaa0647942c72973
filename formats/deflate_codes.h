// The Huffman codes of a deflate block with codes of its own (RFC 1951 3.2.7), shared by
// the row deflater (row_deflate.h) and the smallest level's block writer (deflate.cpp):
// code lengths for symbol counts, the canonical codes of the lengths, and the items in
// which a block's header sends the lengths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quiltmark {

// The literal and length alphabet's symbols that a block may use, 0 to 285.
inline constexpr std::size_t LiteralSymbols = 286;

// Code lengths of at most MaxBits for the symbols of the frequencies, 0 for an unused
// one, making a complete prefix code: an alphabet of fewer than two symbols in use gets
// a second one. Preconditions: Count <= LiteralSymbols, MaxBits <= 15, every frequency
// below 2^23.
void CodeLengths(const std::uint32_t* Frequencies, std::size_t Count, unsigned MaxBits,
                 std::uint8_t* Lengths);

// The canonical codes of the lengths, bit-reversed, since deflate sends codes from their
// first bit on and writers fill bytes from their low bits.
void CanonicalCodes(const std::uint8_t* Lengths, std::size_t Count, std::uint16_t* Codes);

// The order in which a block's header sends the code lengths' own code lengths.
inline constexpr std::array<std::uint8_t, 19> LengthLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code lengths of both alphabets as a header sends them: each item a symbol of the
// code lengths' own alphabet (16: the length before, 3 to 6 times; 17 and 18: 3 to 10
// and 11 to 138 zeros), the value of its extra bits and their count.
struct TLengthItem {
  std::uint8_t Symbol, Extra, ExtraBits;
};

// Which of the three run symbols the items may use.
struct TRunSymbols {
  bool Repeats = true, ShortZeros = true, LongZeros = true;
};

// The items of Count lengths into Items, which has room for Count; returns how many.
std::size_t RunLengthItems(const std::uint8_t* Lengths, std::size_t Count, TLengthItem* Items,
                           TRunSymbols Use = {});

}  // namespace quiltmark
