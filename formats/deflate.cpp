#include "deflate.h"

#include <libdeflate.h>
#include <zlib.h>
#ifndef QUILTMARK_FASTEST_ONLY
extern "C" {
#include <zopfli/squeeze.h>
#include <zopfli/symbols.h>
}
#endif

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "deflate_codes.h"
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

private:
  std::string& FOut;
  std::uint64_t FBits = 0;
  unsigned FCount = 0;
};

// Code lengths of at most 15 bits for the counts.
std::vector<std::uint8_t> LengthsFor(const std::vector<std::uint32_t>& Counts) {
  std::vector<std::uint8_t> Lengths(Counts.size());
  CodeLengths(Counts.data(), Counts.size(), 15, Lengths.data());
  return Lengths;
}

// How a block's header sends both alphabets' code lengths: its items, their own code
// lengths, and how many of those it sends.
struct THeader {
  std::vector<TLengthItem> Items;
  std::array<std::uint8_t, 19> ItemLengths{};
  std::size_t LiteralCount = 0, DistanceCount = 0, OrderCount = 0, Bits = 0;
};

// The header of the fewest bits for the code lengths, of the ways the run symbols may be
// used.
THeader ShortestHeader(const std::vector<std::uint8_t>& Literals,
                       const std::vector<std::uint8_t>& Distances) {
  THeader Best;
  Best.LiteralCount = Literals.size();
  Best.DistanceCount = Distances.size();
  while (Best.LiteralCount > 257 && Literals[Best.LiteralCount - 1] == 0)
    --Best.LiteralCount;
  while (Best.DistanceCount > 1 && Distances[Best.DistanceCount - 1] == 0)
    --Best.DistanceCount;
  std::vector<std::uint8_t> Sent(Literals.begin(),
                                 Literals.begin() + std::ptrdiff_t(Best.LiteralCount));
  Sent.insert(Sent.end(), Distances.begin(),
              Distances.begin() + std::ptrdiff_t(Best.DistanceCount));
  Best.Bits = SIZE_MAX;
  for (unsigned Way = 0; Way < 8; ++Way) {
    std::vector<TLengthItem> Items(Sent.size());
    Items.resize(RunLengthItems(
        Sent.data(), Sent.size(), Items.data(),
        {.Repeats = (Way & 1) != 0, .ShortZeros = (Way & 2) != 0, .LongZeros = (Way & 4) != 0}));
    std::array<std::uint32_t, 19> Counts{};
    for (const TLengthItem& Item : Items)
      ++Counts[Item.Symbol];
    std::array<std::uint8_t, 19> Lengths{};
    CodeLengths(Counts.data(), Counts.size(), 7, Lengths.data());
    std::size_t OrderCount = LengthLengthOrder.size();
    while (OrderCount > 4 && Lengths[LengthLengthOrder[OrderCount - 1]] == 0)
      --OrderCount;
    std::size_t Bits = 5 + 5 + 4 + 3 * OrderCount;
    for (const TLengthItem& Item : Items)
      Bits += Lengths[Item.Symbol] + Item.ExtraBits;
    if (Bits < Best.Bits) {
      Best.Items = std::move(Items);
      Best.ItemLengths = Lengths;
      Best.OrderCount = OrderCount;
      Best.Bits = Bits;
    }
  }
  return Best;
}

// The counts evened out for a header's runs: each stretch of used symbols whose counts
// stay within Tolerance (a share of the stretch's first) of the first gets the stretch's
// mean, so that they tend to get codes of one length, which the header sends as a run.
std::vector<std::uint32_t> EvenedCounts(const std::size_t* Counts, std::size_t Symbols,
                                        double Tolerance) {
  std::vector<std::uint32_t> Evened(Counts, Counts + Symbols);
  for (std::size_t I = 0; I < Symbols;) {
    std::size_t End = I + 1, Sum = Counts[I];
    if (Counts[I] != 0)
      for (; End < Symbols && Counts[End] != 0 &&
             std::abs(double(Counts[End]) - double(Counts[I])) <= Tolerance * double(Counts[I]);
           ++End)
        Sum += Counts[End];
    for (std::size_t K = I; K < End && Sum != 0; ++K)
      Evened[K] = std::uint32_t(std::max<std::size_t>(1, (Sum + (End - I) / 2) / (End - I)));
    I = End;
  }
  return Evened;
}

// A block's Huffman codes, with the header that sends them, and its bits but for the
// extra bits of its matches (which no codes change).
struct TBlockCodes {
  std::vector<std::uint8_t> Literals, Distances;
  THeader Header;
  std::size_t Bits = SIZE_MAX;
};

constexpr std::size_t EndOfBlock = 256;

// How often each symbol of each alphabet comes in the symbols Begin to End of the store,
// with the block's end.
struct TSymbolCounts {
  std::array<std::size_t, 286> Literals{};
  std::array<std::size_t, 30> Distances{};
};

TSymbolCounts SymbolCounts(const ZopfliLZ77Store& Store, std::size_t Begin, std::size_t End) {
  TSymbolCounts Counts;
  for (std::size_t I = Begin; I < End; ++I) {
    if (Store.dists[I] == 0) {
      ++Counts.Literals[Store.litlens[I]];
    } else {
      ++Counts.Literals[Store.ll_symbol[I]];
      ++Counts.Distances[Store.d_symbol[I]];
    }
  }
  ++Counts.Literals[EndOfBlock];
  return Counts;
}

// The codes for the symbols Begin to End of the store, made for their counts or for their
// counts evened out, whichever makes the block shorter with its header.
TBlockCodes BlockCodes(const ZopfliLZ77Store& Store, std::size_t Begin, std::size_t End) {
  const auto [LiteralCounts, DistanceCounts] = SymbolCounts(Store, Begin, End);
  const auto CodeBits = [](const std::size_t* Counts, const std::vector<std::uint8_t>& Lengths) {
    std::size_t Bits = 0;
    for (std::size_t S = 0; S < Lengths.size(); ++S)
      Bits += Counts[S] * Lengths[S];
    return Bits;
  };
  TBlockCodes Best;
  // Eleven tolerances took 0.4 bytes off a picture of 64 px, 2% of the instructions.
  constexpr double Tolerances[] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0};
  for (const double Tolerance : Tolerances) {
    TBlockCodes Way;
    Way.Literals = LengthsFor(EvenedCounts(LiteralCounts.data(), LiteralCounts.size(), Tolerance));
    Way.Distances =
        LengthsFor(EvenedCounts(DistanceCounts.data(), DistanceCounts.size(), Tolerance));
    Way.Header = ShortestHeader(Way.Literals, Way.Distances);
    Way.Bits = 3 + Way.Header.Bits + CodeBits(LiteralCounts.data(), Way.Literals) +
               CodeBits(DistanceCounts.data(), Way.Distances);
    if (Way.Bits < Best.Bits)
      Best = std::move(Way);
  }
  return Best;
}

// A block's bits as its symbols' entropy and some bits for each code length sent: a
// quick guess of BlockCodes's Bits.
std::size_t EstimatedBits(const ZopfliLZ77Store& Store, std::size_t Begin, std::size_t End) {
  const auto [LiteralCounts, DistanceCounts] = SymbolCounts(Store, Begin, End);
  double Bits = 0;
  constexpr double PerCode = 4;  // what the header spends on a code's length, about
  for (const std::span<const std::size_t> Counts : {std::span<const std::size_t>(LiteralCounts),
                                                    std::span<const std::size_t>(DistanceCounts)}) {
    std::size_t Total = 0;
    for (const std::size_t C : Counts)
      Total += C;
    for (const std::size_t C : Counts)
      if (C != 0)
        Bits += double(C) * std::log2(double(Total) / double(C)) + PerCode;
  }
  return std::size_t(Bits);
}

void WriteBlock(TBitWriter& Out, const ZopfliLZ77Store& Store, std::size_t Begin, std::size_t End,
                const TBlockCodes& Codes, bool Last) {
  const THeader& Header = Codes.Header;
  std::vector<std::uint16_t> LiteralCodes(Codes.Literals.size()),
      DistanceCodes(Codes.Distances.size());
  std::array<std::uint16_t, 19> ItemCodes{};
  CanonicalCodes(Codes.Literals.data(), Codes.Literals.size(), LiteralCodes.data());
  CanonicalCodes(Codes.Distances.data(), Codes.Distances.size(), DistanceCodes.data());
  CanonicalCodes(Header.ItemLengths.data(), Header.ItemLengths.size(), ItemCodes.data());
  Out.Put(Last ? 1 : 0, 1);
  Out.Put(2, 2);  // dynamic codes
  Out.Put(unsigned(Header.LiteralCount - 257), 5);
  Out.Put(unsigned(Header.DistanceCount - 1), 5);
  Out.Put(unsigned(Header.OrderCount - 4), 4);
  for (std::size_t I = 0; I < Header.OrderCount; ++I)
    Out.Put(Header.ItemLengths[LengthLengthOrder[I]], 3);
  for (const TLengthItem& Item : Header.Items) {
    Out.Put(ItemCodes[Item.Symbol], Header.ItemLengths[Item.Symbol]);
    Out.Put(Item.Extra, Item.ExtraBits);
  }
  for (std::size_t I = Begin; I < End; ++I) {
    const unsigned Length = Store.litlens[I], Distance = Store.dists[I];
    if (Distance == 0) {
      Out.Put(LiteralCodes[Length], Codes.Literals[Length]);
      continue;
    }
    const unsigned LengthSymbol = Store.ll_symbol[I], DistanceSymbol = Store.d_symbol[I];
    Out.Put(LiteralCodes[LengthSymbol], Codes.Literals[LengthSymbol]);
    Out.Put(unsigned(ZopfliGetLengthExtraBitsValue(int(Length))),
            unsigned(ZopfliGetLengthExtraBits(int(Length))));
    Out.Put(DistanceCodes[DistanceSymbol], Codes.Distances[DistanceSymbol]);
    Out.Put(unsigned(ZopfliGetDistExtraBitsValue(int(Distance))),
            unsigned(ZopfliGetDistExtraBits(int(Distance))));
  }
  Out.Put(LiteralCodes[EndOfBlock], Codes.Literals[EndOfBlock]);
}

// Zopfli's cheapest path through the bytes (Rounds rounds of pricing the path by the
// codes of the round before), in one block or two, each with Huffman codes made for it.
// Zopfli's own writer would also find a path for the fixed codes, a quarter of its time
// on identicon rows, where those codes were never the shorter (name0 ... name299 at 64 px:
// 146 bytes longer on average).
void ZopfliDeflateBlocks(const unsigned char* Bytes, std::size_t Count, std::string& Output) {
  constexpr int Rounds = 5;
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

  // Two blocks where their codes make the stream shorter, split where the parts' guessed
  // bits are fewest, of 31 places evenly apart: 0.5 bytes off a picture of 64 px, 4% of
  // the instructions (splitting the parts again took nothing more off).
  const std::size_t Symbols = Store.size;
  const TBlockCodes Whole = BlockCodes(Store, 0, Symbols);
  constexpr std::size_t Places = 32;
  std::size_t Split = 0, SplitBits = SIZE_MAX;
  for (std::size_t K = 1; K < Places; ++K) {
    const std::size_t At = Symbols * K / Places;
    if (At == 0)
      continue;
    if (const std::size_t Bits = EstimatedBits(Store, 0, At) + EstimatedBits(Store, At, Symbols);
        Bits < SplitBits) {
      SplitBits = Bits;
      Split = At;
    }
  }
  TBitWriter Out(Output);
  if (Split != 0) {
    const TBlockCodes First = BlockCodes(Store, 0, Split);
    const TBlockCodes Second = BlockCodes(Store, Split, Symbols);
    if (First.Bits + Second.Bits < Whole.Bits) {
      WriteBlock(Out, Store, 0, Split, First, false);
      WriteBlock(Out, Store, Split, Symbols, Second, true);
      return;
    }
  }
  WriteBlock(Out, Store, 0, Symbols, Whole, true);
}

}  // namespace
#endif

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
  ZopfliDeflateBlocks(Bytes, Count, Output);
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
