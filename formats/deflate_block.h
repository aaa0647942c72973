// TDeflateBlock: a deflate block (RFC 1951) in the making, its tokens (literals and
// matches) and how often each symbol comes, written in the shortest of the three forms
// a block may take: stored, with the fixed codes, or with Huffman codes made for it and
// sent in its header. The block writer of every deflate stream the library writes itself
// (the row deflater's, row_deflate.h).
//
// A token is a 32-bit number: bits 0-7 the byte or the length's extra bits, 8 set for a
// match, 9-13 the distance code, 14-26 its extra bits, 27-31 the length code, so that
// the codes are looked up once, when the token is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bit_writer.h"
#include "deflate_codes.h"

namespace quiltmark {

class TDeflateBlock {
public:
  // A block takes fewer tokens than this: every symbol's count must stay below 2^23
  // (CodeLengths).
  static constexpr std::size_t MaxTokens = (std::size_t(1) << 23) - 1;

  TDeflateBlock() { Clear(); }

  void AddLiteral(unsigned char Byte) {
    FTokens.push_back(Byte);
    ++FLiteralFrequencies[Byte];
  }
  // Preconditions: MinMatchLength <= Length <= MaxMatchLength, 1 <= Distance <=
  // MaxMatchDistance.
  void AddMatch(std::size_t Length, std::size_t Distance) {
    const unsigned LengthCode = LengthCodes[Length], DistCode = DistanceCode(Distance);
    FTokens.push_back(std::uint32_t(Length - LengthBase[LengthCode]) | MatchFlag | DistCode << 9 |
                      std::uint32_t(Distance - DistanceBase[DistCode]) << 14 | LengthCode << 27);
    ++FLiteralFrequencies[257 + LengthCode];
    ++FDistanceFrequencies[DistCode];
  }
  std::size_t Tokens() const { return FTokens.size(); }

  // Writes the block, the final one where Last, and empties it. Bytes are the Count bytes
  // that its tokens stand for, which the stored form holds. Precondition: Tokens() <
  // MaxTokens.
  void Write(TBitWriter& Out, const unsigned char* Bytes, std::size_t Count, bool Last);

  void Clear();
  // Frees the memory of the tokens where it holds more than KeepTokens.
  void Shrink(std::size_t KeepTokens);

private:
  static constexpr std::uint32_t MatchFlag = 1u << 8;

  void WriteStored(TBitWriter& Out, const unsigned char* Bytes, std::size_t Count, bool Last);
  void WriteCoded(TBitWriter& Out, const TCodes& Codes);

  std::vector<std::uint32_t> FTokens;
  std::array<std::uint32_t, LiteralSymbols> FLiteralFrequencies;
  std::array<std::uint32_t, DistanceSymbols> FDistanceFrequencies;
};

}  // namespace quiltmark
