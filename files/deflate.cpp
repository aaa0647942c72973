#include "deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <new>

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
