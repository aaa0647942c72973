/*
 * Turns the tokens and symbol counts gathered by AddLiteral and AddMatch into a finished block.
 * Write makes code lengths from the counts and lays out the header that would send them, adds up
 * the size of each form from those lengths, and only then writes the smallest. MakeHeader must
 * come before WriteHeader, which sends what it laid out. Write ends with Clear, so one object
 * serves block after block.
 */
#include "deflate_block.h"

#include <algorithm>

namespace quiltmark {

namespace {

// The longest stored block.
constexpr std::size_t StoredLimit = 65535;

// The bits of Count bytes in stored blocks, each a 3-bit header, zeros to the next byte,
// its length and the length's complement, then its bytes; the first begins PartBits
// into a byte.
std::size_t StoredBits(std::size_t Count, unsigned PartBits) {
  // No bytes still take one block, hence the 1. With PartBits 2 and Count 700 the first header and
  // its padding take 3 + 3 bits, the lengths 32 and the bytes 5600, 5638 in all. A later block
  // starts on a whole byte, so its header and padding take 8.
  const std::size_t Blocks = std::max<std::size_t>(1, (Count + StoredLimit - 1) / StoredLimit);
  return (3 + (8 - (PartBits + 3) % 8) % 8) + (Blocks - 1) * 8 + Blocks * 32 + 8 * Count;
}

// How a block's header sends both alphabets' code lengths: how many of each it sends,
// the items, their own code lengths, and how many of those it sends.
struct THeader {
  std::size_t LiteralCount = LiteralSymbols, DistanceCount = DistanceSymbols;
  std::array<TLengthItem, LiteralSymbols + DistanceSymbols> Items;
  std::size_t ItemCount;
  std::array<std::uint8_t, LengthLengthSymbols> ItemLengths;
  std::size_t OrderCount = LengthLengthSymbols;
  std::size_t Bits;  // the header's, after the block's first three
};

void MakeHeader(const TCodes& Codes, THeader& Header) {
  // Both counts start at the full alphabets and drop trailing zero lengths. They stop at 257 and
  // 1, the numbers WriteHeader subtracts before sending them.
  while (Header.LiteralCount > 257 && Codes.LiteralLengths[Header.LiteralCount - 1] == 0)
    --Header.LiteralCount;
  while (Header.DistanceCount > 1 && Codes.DistanceLengths[Header.DistanceCount - 1] == 0)
    --Header.DistanceCount;
  std::array<std::uint8_t, LiteralSymbols + DistanceSymbols> AllLengths;
  std::copy_n(Codes.LiteralLengths.begin(), Header.LiteralCount, AllLengths.begin());
  std::copy_n(Codes.DistanceLengths.begin(), Header.DistanceCount,
              AllLengths.begin() + std::ptrdiff_t(Header.LiteralCount));
  // Both alphabets go through as one sequence, so a run may cross from the literal lengths into
  // the distance ones.
  Header.ItemCount = RunLengthItems(AllLengths.data(), Header.LiteralCount + Header.DistanceCount,
                                    Header.Items.data());
  std::array<std::uint32_t, LengthLengthSymbols> ItemFrequencies{};
  for (std::size_t I = 0; I < Header.ItemCount; ++I)
    ++ItemFrequencies[Header.Items[I].Symbol];
  // The limit is 7 because each of these lengths is sent in three bits.
  CodeLengths(ItemFrequencies.data(), LengthLengthSymbols, 7, Header.ItemLengths.data());
  while (Header.OrderCount > 4 && Header.ItemLengths[LengthLengthOrder[Header.OrderCount - 1]] == 0)
    --Header.OrderCount;
  Header.Bits = 5 + 5 + 4 + 3 * Header.OrderCount;
  for (std::size_t I = 0; I < Header.ItemCount; ++I)
    Header.Bits += Header.ItemLengths[Header.Items[I].Symbol] + Header.Items[I].ExtraBits;
}

void WriteHeader(TBitWriter& Writer, const THeader& Header) {
  TBitWriter::TBurst Out(Writer);
  std::array<std::uint16_t, LengthLengthSymbols> ItemCodes;
  CanonicalCodes(Header.ItemLengths.data(), LengthLengthSymbols, ItemCodes.data());
  Out.Put(std::uint32_t(Header.LiteralCount - 257), 5);
  Out.Put(std::uint32_t(Header.DistanceCount - 1), 5);
  Out.Put(std::uint32_t(Header.OrderCount - 4), 4);
  for (std::size_t I = 0; I < Header.OrderCount; ++I)
    Out.Put(Header.ItemLengths[LengthLengthOrder[I]], 3);
  for (std::size_t I = 0; I < Header.ItemCount; ++I) {
    const TLengthItem& Item = Header.Items[I];
    Out.Put(ItemCodes[Item.Symbol], Header.ItemLengths[Item.Symbol]);
    Out.Put(Item.Extra, Item.ExtraBits);
  }
}

}  // namespace

void TDeflateBlock::Shrink(std::size_t KeepTokens) {
  // The copy takes room for the tokens it holds, and the swap leaves the old buffer to the
  // temporary, which frees it. The tokens stay.
  if (FTokens.capacity() > KeepTokens)
    std::vector<std::uint32_t>(FTokens).swap(FTokens);
}

void TDeflateBlock::Clear() {
  FTokens.clear();
  FLiteralFrequencies.fill(0);
  FDistanceFrequencies.fill(0);
}

void TDeflateBlock::Write(TBitWriter& Out, const unsigned char* Bytes, std::size_t Count,
                          bool Last) {
  // The end symbol is no token, so it is counted here, once for each block, and even an empty
  // block has a literal symbol in use.
  ++FLiteralFrequencies[EndOfBlock];
  TCodes Dynamic;
  CodeLengths(FLiteralFrequencies.data(), LiteralSymbols, 15, Dynamic.LiteralLengths.data());
  CodeLengths(FDistanceFrequencies.data(), DistanceSymbols, 15, Dynamic.DistanceLengths.data());
  THeader Header;
  MakeHeader(Dynamic, Header);

  // The block's bits each way but for the three they share, to choose the fewest.
  std::size_t DynamicBits = Header.Bits, FixedBits = 0;
  // The products fit 32 bits, since counts stay below 2^23 and lengths at most 15.
  for (std::size_t S = 0; S <= EndOfBlock; ++S) {  // a loop the compiler vectorises
    DynamicBits += FLiteralFrequencies[S] * Dynamic.LiteralLengths[S];
    FixedBits += FLiteralFrequencies[S] * FixedCodes.LiteralLengths[S];
  }
  for (std::size_t S = EndOfBlock + 1; S < LiteralSymbols; ++S) {
    const std::size_t Extra = LengthExtra[S - 257];
    DynamicBits += FLiteralFrequencies[S] * (Dynamic.LiteralLengths[S] + Extra);
    FixedBits += FLiteralFrequencies[S] * (FixedCodes.LiteralLengths[S] + Extra);
  }
  for (std::size_t S = 0; S < DistanceSymbols; ++S) {
    DynamicBits += FDistanceFrequencies[S] * (Dynamic.DistanceLengths[S] + DistanceExtra[S]);
    FixedBits += FDistanceFrequencies[S] * (5u + DistanceExtra[S]);
  }
  const std::size_t CodedBits = 3 + std::min(FixedBits, DynamicBits);
  // Ties go to a coded form here, and to the fixed codes below. An empty block takes 3 + 7 = 10
  // bits with the fixed codes and at least 35 stored.
  if (const std::size_t Stored = StoredBits(Count, Out.PartBits()); Stored < CodedBits) {
    Out.Reserve(Stored);
    WriteStored(Out, Bytes, Count, Last);
  } else if (FixedBits <= DynamicBits) {
    Out.Reserve(CodedBits);
    Out.Put(Last ? 1 : 0, 1);
    Out.Put(1, 2);
    WriteCoded(Out, FixedCodes);
  } else {
    Out.Reserve(CodedBits);
    Out.Put(Last ? 1 : 0, 1);
    Out.Put(2, 2);
    CanonicalCodes(Dynamic.LiteralLengths.data(), LiteralSymbols, Dynamic.LiteralCodes.data());
    CanonicalCodes(Dynamic.DistanceLengths.data(), DistanceSymbols, Dynamic.DistanceCodes.data());
    WriteHeader(Out, Header);
    WriteCoded(Out, Dynamic);
  }
  Clear();
}

void TDeflateBlock::WriteStored(TBitWriter& Out, const unsigned char* Bytes, std::size_t Count,
                                bool Last) {
  // The body runs once even for no bytes. Count drops before the final bit is chosen, so only the
  // last piece can carry it: 100000 bytes go as 65535, then 34465.
  do {
    const std::size_t Length = std::min(Count, StoredLimit);
    Count -= Length;
    Out.Put(Last && Count == 0 ? 1 : 0, 1);
    Out.Put(0, 2);
    // Low byte first: a length of 700, 0x02BC, gives BC 02 43 FD.
    const unsigned char Lengths[4] = {
        static_cast<unsigned char>(Length), static_cast<unsigned char>(Length >> 8),
        static_cast<unsigned char>(~Length), static_cast<unsigned char>(~Length >> 8)};
    Out.PutAlignedBytes(Lengths, 4);
    Out.PutAlignedBytes(Bytes, Length);
    Bytes += Length;
  } while (Count > 0);
}

void TDeflateBlock::WriteCoded(TBitWriter& Writer, const TCodes& Codes) {
  TBitWriter::TBurst Out(Writer);
  for (const std::uint32_t Token : FTokens) {
    // A literal's token is the byte itself, so it indexes the tables directly.
    if ((Token & MatchFlag) == 0) {
      Out.Put(Codes.LiteralCodes[Token], Codes.LiteralLengths[Token]);
      continue;
    }
    // Each code with its extra bits after it.
    const unsigned LengthCode = Token >> 27, DistCode = Token >> 9 & 31;
    const unsigned LengthSymbol = 257 + LengthCode;
    // A match of length 20 has length code 12 and extra value 1: symbol 269, with two extra bits
    // placed above its code.
    Out.Put(Codes.LiteralCodes[LengthSymbol] | (Token & 0xFF) << Codes.LiteralLengths[LengthSymbol],
            Codes.LiteralLengths[LengthSymbol] + LengthExtra[LengthCode]);
    // At most 15 + 13 = 28 bits, within the 32-bit value. Distance 300 has code 16, whose base is
    // 257, so it sends 43 in seven extra bits.
    Out.Put(Codes.DistanceCodes[DistCode] | (Token >> 14 & 0x1FFF)
                                                << Codes.DistanceLengths[DistCode],
            Codes.DistanceLengths[DistCode] + DistanceExtra[DistCode]);
  }
  Out.Put(Codes.LiteralCodes[EndOfBlock], Codes.LiteralLengths[EndOfBlock]);
}

}  // namespace quiltmark
