#include "deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cassert>
#include <new>

#include "row_deflate.h"

namespace quiltmark {

namespace {

// The rows as which a stream too long to be kept whole is searched where they are not
// rows of palette indices: 4 bytes, an RGBA pixel's (of rows filtered by the byte above,
// where runs of zeros and of a pixel's repeated difference are most of what repeats).
constexpr std::size_t OtherRowBytes = 4;

}  // namespace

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
  FInput.clear();
  if (FWhole) {
    FInput.reserve(Size);
  } else {
    if (!FRows)
      FRows = std::make_unique<TRowDeflater>();
    FRows->Start(RowBytes != 0 ? RowBytes : OtherRowBytes, Level());
  }
}

void TDeflater::Add(const unsigned char* Bytes, std::size_t Count) {
  if (FWhole)
    FInput.insert(FInput.end(), Bytes, Bytes + Count);
  else
    FRows->Add(Bytes, Count);
}

std::string TDeflater::Finish() {
  if (!FWhole)
    return FRows->Finish();
  std::string Output = Compress(FInput.data(), FInput.size(), FRowBytes);
  // A large picture's input is not kept for the thread's life.
  if (FInput.capacity() > WholeLimit / 4)
    std::vector<unsigned char>().swap(FInput);
  return Output;
}

}  // namespace quiltmark
