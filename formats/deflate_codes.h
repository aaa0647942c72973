// Deflate's codes (RFC 1951): the tables of lengths and distances, the fixed codes,
// and the Huffman codes of a block with codes of its own (code lengths for symbol counts,
// the canonical codes of the lengths, and the items in which a block's header sends the
// lengths). The one source of them for every block the library writes (deflate_block.h).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace quiltmark {

inline constexpr std::size_t MinMatchLength = 3, MaxMatchLength = 258, MaxMatchDistance = 32768;

// The literal and length alphabet's symbols that a block may use, 0 to 285; the distance
// alphabet's, 0 to 29; the code lengths' own alphabet's, 0 to 18.
inline constexpr std::size_t LiteralSymbols = 286, DistanceSymbols = 30, LengthLengthSymbols = 19;
inline constexpr unsigned EndOfBlock = 256;

// The length and distance codes: the first value of each code and the count of
// extra bits that follow it. Length code K is symbol 257 + K.
inline constexpr std::array<std::uint16_t, 29> LengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> LengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<std::uint16_t, DistanceSymbols> DistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, DistanceSymbols> DistanceExtra = {
    0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The length code of each match length (0 for symbol 257).
inline constexpr std::array<std::uint8_t, MaxMatchLength + 1> LengthCodes = [] {
  std::array<std::uint8_t, MaxMatchLength + 1> Codes{};
  for (std::size_t Code = 0; Code < LengthBase.size(); ++Code)
    for (std::size_t L = LengthBase[Code];
         L < std::size_t(LengthBase[Code]) + (std::size_t(1) << LengthExtra[Code]) &&
         L <= MaxMatchLength;
         ++L)
      Codes[L] = std::uint8_t(Code);
  return Codes;
}();

// The distance code of a distance. Precondition: 1 <= Distance <= MaxMatchDistance.
constexpr unsigned DistanceCode(std::size_t Distance) {
  if (Distance <= 4)
    return unsigned(Distance - 1);
  const unsigned High = unsigned(std::bit_width(Distance - 1)) - 1;
  return 2 * High + unsigned((Distance - 1) >> (High - 1) & 1);
}

// Code lengths of at most MaxBits for the symbols of the frequencies, 0 for an unused
// one, making a complete prefix code: an alphabet of fewer than two symbols in use gets
// a second one. Preconditions: Count <= LiteralSymbols, MaxBits <= 15, every frequency
// below 2^23.
void CodeLengths(const std::uint32_t* Frequencies, std::size_t Count, unsigned MaxBits,
                 std::uint8_t* Lengths);

// The canonical codes of the lengths, bit-reversed, since deflate sends codes from their
// first bit on and writers fill bytes from their low bits.
void CanonicalCodes(const std::uint8_t* Lengths, std::size_t Count, std::uint16_t* Codes);

// A block's codes of both alphabets: each symbol's code length and code.
struct TCodes {
  std::array<std::uint8_t, LiteralSymbols> LiteralLengths;
  std::array<std::uint16_t, LiteralSymbols> LiteralCodes;
  std::array<std::uint8_t, DistanceSymbols> DistanceLengths;
  std::array<std::uint16_t, DistanceSymbols> DistanceCodes;
};

// The fixed codes (symbols 286 and 287 are never sent).
extern const TCodes FixedCodes;

// The order in which a block's header sends the code lengths' own code lengths.
inline constexpr std::array<std::uint8_t, LengthLengthSymbols> LengthLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code lengths of both alphabets as a header sends them: each item a symbol of the
// code lengths' own alphabet (16: the length before, 3 to 6 times; 17 and 18: 3 to 10
// and 11 to 138 zeros), the value of its extra bits and their count.
struct TLengthItem {
  std::uint8_t Symbol, Extra, ExtraBits;
};

// The items of Count lengths into Items, which has room for Count; returns how many.
std::size_t RunLengthItems(const std::uint8_t* Lengths, std::size_t Count, TLengthItem* Items);

}  // namespace quiltmark
