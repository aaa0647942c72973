#include "deflate.h"

#include <libdeflate.h>
#include <zlib.h>
#ifndef QUILTMARK_FASTEST_ONLY
extern "C" {
#include <zopfli/squeeze.h>
#include <zopfli/symbols.h>
#include <zopfli/tree.h>
}
#endif

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <new>
#include <vector>

#include "row_deflate.h"

namespace quiltmark {

struct TDeflater::TZlib {
  z_stream Stream{};
  explicit TZlib(int Level) {
    if (deflateInit2(&Stream, Level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  ~TZlib() { deflateEnd(&Stream); }
};

#ifndef QUILTMARK_FASTEST_ONLY
namespace {

// Bits into bytes from each byte's low bit up, as deflate packs them.
class TBitWriter {
public:
  explicit TBitWriter(std::string& Out) : FOut(Out) {}
  ~TBitWriter() {
    if (FCount > 0)
      FOut += char(FBits);
  }
  TBitWriter(const TBitWriter&) = delete;
  TBitWriter& operator=(const TBitWriter&) = delete;

  // Count <= 32 bits of Value, its lowest first.
  void Put(std::uint32_t Value, unsigned Count) {
    FBits |= std::uint64_t(Value) << FCount;
    for (FCount += Count; FCount >= 8; FCount -= 8, FBits >>= 8)
      FOut += char(FBits & 0xFF);
  }
  // A Huffman code, which deflate sends from its highest bit.
  void PutCode(unsigned Code, unsigned Length) {
    unsigned Reversed = 0;
    for (unsigned Bit = 0; Bit < Length; ++Bit)
      Reversed |= (Code >> Bit & 1) << (Length - 1 - Bit);
    Put(Reversed, Length);
  }

private:
  std::string& FOut;
  std::uint64_t FBits = 0;
  unsigned FCount = 0;
};

// Code lengths of at most 15 bits for the counts; an alphabet with fewer than two symbols
// in use gets two, as decoders want a complete code.
std::vector<unsigned> CodeLengths(const std::size_t* Counts, std::size_t Symbols) {
  std::vector<unsigned> Lengths(Symbols);
  ZopfliCalculateBitLengths(Counts, Symbols, 15, Lengths.data());
  const auto Used = std::count_if(Lengths.begin(), Lengths.end(), [](unsigned L) { return L != 0; });
  if (Used < 2) {
    const std::size_t Only = Used == 1 ? std::size_t(std::find_if(Lengths.begin(), Lengths.end(),
                                                                  [](unsigned L) { return L != 0; }) -
                                                     Lengths.begin())
                                       : 0;
    Lengths[Only] = 1;
    Lengths[Only == 0 ? 1 : 0] = 1;
  }
  return Lengths;
}

// The code lengths of both alphabets as a block's header sends them: each item a symbol of
// the code lengths' own alphabet (16: the length before, 3-6 times; 17 and 18: 3-10 and
// 11-138 zeros), the value of its extra bits and their count, using the three run
// symbols as told.
struct TLengthItem {
  unsigned Symbol, Extra, ExtraBits;
};

std::vector<TLengthItem> LengthItems(const std::vector<unsigned>& Lengths, bool Repeats,
                                     bool ShortZeros, bool LongZeros) {
  std::vector<TLengthItem> Items;
  for (std::size_t I = 0; I < Lengths.size();) {
    const unsigned Value = Lengths[I];
    std::size_t Run = 1;
    while (I + Run < Lengths.size() && Lengths[I + Run] == Value)
      ++Run;
    I += Run;
    if (Value == 0) {
      for (; LongZeros && Run >= 11; Run -= std::min<std::size_t>(Run, 138))
        Items.push_back({18, unsigned(std::min<std::size_t>(Run, 138) - 11), 7});
      for (; ShortZeros && Run >= 3; Run -= std::min<std::size_t>(Run, 10))
        Items.push_back({17, unsigned(std::min<std::size_t>(Run, 10) - 3), 3});
    }
    if (Repeats && Run >= 4) {
      Items.push_back({Value, 0, 0});
      for (--Run; Run >= 3; Run -= std::min<std::size_t>(Run, 6))
        Items.push_back({16, unsigned(std::min<std::size_t>(Run, 6) - 3), 2});
    }
    for (; Run > 0; --Run)
      Items.push_back({Value, 0, 0});
  }
  return Items;
}

// One final block of zopfli's cheapest path through the bytes (Rounds rounds of pricing
// the path by the codes of the round before), with the Huffman codes made for it and the
// header sent the shortest of the ways it can be. Zopfli's own writer would also try the
// fixed codes, which on identicon rows took a quarter of the time and never won.
void ZopfliDeflateBlock(const unsigned char* Bytes, std::size_t Count, std::string& Output) {
  constexpr int Rounds = 4;
  ZopfliOptions Options;
  ZopfliInitOptions(&Options);
  ZopfliBlockState State;
  ZopfliInitBlockState(&Options, 0, Count, 1, &State);
  ZopfliLZ77Store Store;
  ZopfliInitLZ77Store(Bytes, &Store);
  struct TCleanUp {
    ZopfliBlockState& State;
    ZopfliLZ77Store& Store;
    ~TCleanUp() {
      ZopfliCleanLZ77Store(&Store);
      ZopfliCleanBlockState(&State);
    }
  } CleanUp{State, Store};
  ZopfliLZ77Optimal(&State, Bytes, 0, Count, Rounds, &Store);

  constexpr std::size_t EndOfBlock = 256;
  std::array<std::size_t, 286> LiteralCounts{};
  std::array<std::size_t, 30> DistanceCounts{};
  for (std::size_t I = 0; I < Store.size; ++I) {
    if (Store.dists[I] == 0) {
      ++LiteralCounts[Store.litlens[I]];
    } else {
      ++LiteralCounts[std::size_t(ZopfliGetLengthSymbol(Store.litlens[I]))];
      ++DistanceCounts[std::size_t(ZopfliGetDistSymbol(Store.dists[I]))];
    }
  }
  ++LiteralCounts[EndOfBlock];
  std::vector<unsigned> Literals = CodeLengths(LiteralCounts.data(), LiteralCounts.size());
  std::vector<unsigned> Distances = CodeLengths(DistanceCounts.data(), DistanceCounts.size());
  std::size_t LiteralCount = Literals.size(), DistanceCount = Distances.size();
  while (LiteralCount > 257 && Literals[LiteralCount - 1] == 0)
    --LiteralCount;
  while (DistanceCount > 1 && Distances[DistanceCount - 1] == 0)
    --DistanceCount;
  std::vector<unsigned> Sent(Literals.begin(), Literals.begin() + std::ptrdiff_t(LiteralCount));
  Sent.insert(Sent.end(), Distances.begin(), Distances.begin() + std::ptrdiff_t(DistanceCount));

  // The header each way the run symbols may be used; the shortest is sent.
  static constexpr std::array<std::uint8_t, 19> Order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::vector<TLengthItem> Items;
  std::array<unsigned, 19> ItemLengths{};
  std::size_t OrderCount = 0, HeaderBits = SIZE_MAX;
  for (unsigned Way = 0; Way < 8; ++Way) {
    std::vector<TLengthItem> WayItems = LengthItems(Sent, Way & 1, Way & 2, Way & 4);
    std::array<std::size_t, 19> Counts{};
    for (const TLengthItem& Item : WayItems)
      ++Counts[Item.Symbol];
    std::array<unsigned, 19> Lengths{};
    ZopfliCalculateBitLengths(Counts.data(), Counts.size(), 7, Lengths.data());
    std::size_t WayOrderCount = Order.size();
    while (WayOrderCount > 4 && Lengths[Order[WayOrderCount - 1]] == 0)
      --WayOrderCount;
    std::size_t Bits = 3 * WayOrderCount;
    for (const TLengthItem& Item : WayItems)
      Bits += Lengths[Item.Symbol] + Item.ExtraBits;
    if (Bits < HeaderBits) {
      HeaderBits = Bits;
      Items = std::move(WayItems);
      ItemLengths = Lengths;
      OrderCount = WayOrderCount;
    }
  }

  std::vector<unsigned> LiteralCodes(Literals.size()), DistanceCodes(Distances.size());
  std::array<unsigned, 19> ItemCodes{};
  ZopfliLengthsToSymbols(Literals.data(), Literals.size(), 15, LiteralCodes.data());
  ZopfliLengthsToSymbols(Distances.data(), Distances.size(), 15, DistanceCodes.data());
  ZopfliLengthsToSymbols(ItemLengths.data(), ItemLengths.size(), 7, ItemCodes.data());
  TBitWriter Out(Output);
  Out.Put(1, 1);  // the final block
  Out.Put(2, 2);  // of dynamic codes
  Out.Put(unsigned(LiteralCount - 257), 5);
  Out.Put(unsigned(DistanceCount - 1), 5);
  Out.Put(unsigned(OrderCount - 4), 4);
  for (std::size_t I = 0; I < OrderCount; ++I)
    Out.Put(ItemLengths[Order[I]], 3);
  for (const TLengthItem& Item : Items) {
    Out.PutCode(ItemCodes[Item.Symbol], ItemLengths[Item.Symbol]);
    Out.Put(Item.Extra, Item.ExtraBits);
  }
  for (std::size_t I = 0; I < Store.size; ++I) {
    const unsigned Length = Store.litlens[I], Distance = Store.dists[I];
    if (Distance == 0) {
      Out.PutCode(LiteralCodes[Length], Literals[Length]);
      continue;
    }
    const std::size_t LengthSymbol = std::size_t(ZopfliGetLengthSymbol(int(Length)));
    const std::size_t DistanceSymbol = std::size_t(ZopfliGetDistSymbol(int(Distance)));
    Out.PutCode(LiteralCodes[LengthSymbol], Literals[LengthSymbol]);
    Out.Put(unsigned(ZopfliGetLengthExtraBitsValue(int(Length))),
            unsigned(ZopfliGetLengthExtraBits(int(Length))));
    Out.PutCode(DistanceCodes[DistanceSymbol], Distances[DistanceSymbol]);
    Out.Put(unsigned(ZopfliGetDistExtraBitsValue(int(Distance))),
            unsigned(ZopfliGetDistExtraBits(int(Distance))));
  }
  Out.PutCode(LiteralCodes[EndOfBlock], Literals[EndOfBlock]);
}

}  // namespace
#endif

std::string_view NameOf(TDeflateLevel Level) {
  return Level == TDeflateLevel::Smallest ? "smallest" : "fastest";
}

std::optional<TDeflateLevel> DeflateLevelFromName(std::string_view Name) {
  if (Name == "fastest")
    return TDeflateLevel::Fastest;
  if (Name == "smallest")
    return TDeflateLevel::Smallest;
  return std::nullopt;
}

TDeflater::TDeflater(TDeflateLevel Level) : FLevel(Level) {}

TDeflater::~TDeflater() { libdeflate_free_compressor(FCompressor); }

std::string TDeflater::Compress(const unsigned char* Bytes, std::size_t Count,
                                std::size_t RowBytes) {
  assert(Count <= WholeLimit);
  if (RowBytes != 0 && Level() == TDeflateLevel::Fastest) {
    if (!FRows)
      FRows = std::make_unique<TRowDeflater>();
    return FRows->Compress(Bytes, Count, RowBytes);
  }
  if (!FCompressor) {
    FCompressor = libdeflate_alloc_compressor(Level() == TDeflateLevel::Fastest ? 1 : 12);
    if (!FCompressor)
      throw std::bad_alloc();
  }
  // Into a buffer kept between streams: a new one would be cleared first every time.
  FBuffer.resize(std::max(FBuffer.size(), libdeflate_zlib_compress_bound(FCompressor, Count)));
  const std::size_t Length =
      libdeflate_zlib_compress(FCompressor, Bytes, Count, FBuffer.data(), FBuffer.size());
  assert(Length > 0);  // the bound always suffices
  std::string Output(reinterpret_cast<const char*>(FBuffer.data()), Length);
  if (FBuffer.size() > WholeLimit / 4)
    std::vector<unsigned char>().swap(FBuffer);
  return Output;
}

std::string TDeflater::Squeeze(const unsigned char* Bytes, std::size_t Count) {
  assert(Count <= SqueezeLimit);
#ifdef QUILTMARK_FASTEST_ONLY
  return Compress(Bytes, Count);
#else
  if (Count == 0)
    return Compress(Bytes, Count);
  std::string Output("\x78\xDA", 2);  // deflate, 32 KiB window, the slowest compression
  ZopfliDeflateBlock(Bytes, Count, Output);
  const std::uint32_t Adler = libdeflate_adler32(1, Bytes, Count);
  for (int Shift = 24; Shift >= 0; Shift -= 8)
    Output += char(Adler >> Shift & 0xFF);
  return Output;
#endif
}

void TDeflater::Start(std::size_t Size, std::size_t RowBytes) {
  FWhole = Size <= WholeLimit;
  FRowBytes = RowBytes;
  FOutput.clear();
  FInput.clear();
  if (FWhole) {
    FInput.reserve(Size);
  } else {
    if (!FZlib)
      FZlib = std::make_unique<TZlib>(Level() == TDeflateLevel::Fastest ? 1 : 9);
    deflateReset(&FZlib->Stream);
  }
}

void TDeflater::Add(const unsigned char* Bytes, std::size_t Count) {
  if (FWhole)
    FInput.insert(FInput.end(), Bytes, Bytes + Count);
  else
    Stream(Bytes, Count, false);
}

std::string TDeflater::Finish() {
  if (FWhole) {
    FOutput = Compress(FInput.data(), FInput.size(), FRowBytes);
    // A large picture's input is not kept for the thread's life.
    if (FInput.capacity() > WholeLimit / 4)
      std::vector<unsigned char>().swap(FInput);
  } else {
    Stream(nullptr, 0, true);
  }
  return std::move(FOutput);
}

void TDeflater::Stream(const unsigned char* Bytes, std::size_t Count, bool Last) {
  z_stream& Z = FZlib->Stream;
  do {
    // zlib counts in unsigned int: hand over at most 1 GiB at a time.
    const std::size_t Piece = std::min<std::size_t>(Count, 1u << 30);
    Z.next_in = const_cast<Bytef*>(Bytes);
    Z.avail_in = uInt(Piece);
    Bytes += Piece;
    Count -= Piece;
    const int Flush = Count == 0 && Last ? Z_FINISH : Z_NO_FLUSH;
    int Result;
    do {
      unsigned char Buffer[16384];
      Z.next_out = Buffer;
      Z.avail_out = sizeof Buffer;
      Result = deflate(&Z, Flush);
      if (Result == Z_STREAM_ERROR)
        throw std::bad_alloc();
      FOutput.append(reinterpret_cast<char*>(Buffer), sizeof Buffer - Z.avail_out);
    } while (Z.avail_out == 0 || (Flush == Z_FINISH && Result != Z_STREAM_END));
  } while (Count > 0);
}

}  // namespace quiltmark
