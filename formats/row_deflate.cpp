#include "row_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cassert>

namespace quiltmark {

namespace {

// Streaming takes the bytes added in pieces of at most this many, so that the window
// holds no more than a piece beyond what it must keep.
constexpr std::size_t AddPiece = std::size_t(64) << 10;

}  // namespace

void TRowDeflater::Begin(std::size_t RowBytes, TDeflateLevel Level) {
  assert(RowBytes >= 1);
  FMatcher.emplace(RowBytes, Level == TDeflateLevel::Smallest);
  FBlock.Clear();
  FOut.Clear();
  FOut.Reserve(16);
  FOut.Put(0x78, 8);  // deflate, 32 KiB window
  FOut.Put(0x01, 8);  // no dictionary, the fastest compression
  FAt = FBlockStart = 0;
}

std::string TRowDeflater::Compress(const unsigned char* Bytes, std::size_t Count,
                                   std::size_t RowBytes, TDeflateLevel Level) {
  Begin(RowBytes, Level);
  Deflate(Bytes, Count, true);
  return End(libdeflate_adler32(1, Bytes, Count));
}

void TRowDeflater::Start(std::size_t RowBytes, TDeflateLevel Level) {
  Begin(RowBytes, Level);
  FWindow.clear();
  FWindowStart = 0;
  FAdler = 1;
}

void TRowDeflater::Add(const unsigned char* Bytes, std::size_t Count) {
  FAdler = libdeflate_adler32(FAdler, Bytes, Count);
  while (Count > 0) {
    const std::size_t Piece = std::min(Count, AddPiece);
    FWindow.insert(FWindow.end(), Bytes, Bytes + Piece);
    Bytes += Piece;
    Count -= Piece;
    Deflate(FWindow.data(), FWindow.size(), false);
    // What neither the block in hand nor the search needs goes, once it is half the
    // window, so that each byte is moved a few times at most.
    const std::size_t Drop = std::min(FBlockStart, FAt - std::min(FAt, FMatcher->History()));
    if (Drop >= FWindow.size() / 2) {
      FWindow.erase(FWindow.begin(), FWindow.begin() + std::ptrdiff_t(Drop));
      FWindowStart += Drop;
      FAt -= Drop;
      FBlockStart -= Drop;
    }
  }
}

std::string TRowDeflater::Finish() {
  Deflate(FWindow.data(), FWindow.size(), true);
  std::vector<unsigned char>().swap(FWindow);  // a long stream's, not kept for the next
  return End(FAdler);
}

void TRowDeflater::Deflate(const unsigned char* Bytes, std::size_t Count, bool Final) {
  const TRowMatcher& Matcher = *FMatcher;
  // Where more bytes are to come, a byte is coded once a longest match from it would
  // fit in the bytes at hand, so that the tokens are those of the whole stream at once.
  const std::size_t Stop = Final                    ? Count
                           : Count > MaxMatchLength ? Count - MaxMatchLength
                                                    : std::size_t(0);
  std::size_t At = FAt;
  while (At < Stop) {
    if (FBlock.Tokens() == BlockTokens || At - FBlockStart >= MaxBlockBytes) {
      FBlock.Write(FOut, Bytes + FBlockStart, At - FBlockStart, false);
      FBlockStart = At;
    }
    const TRowMatcher::TMatch Match = Matcher.Find(Bytes, At, std::min(MaxMatchLength, Count - At));
    if (Match.Length >= MinMatchLength) {
      FBlock.AddMatch(Match.Length, Match.Distance);
      At += Match.Length;
    } else {
      FBlock.AddLiteral(Bytes[At]);
      ++At;
    }
  }
  FAt = At;
  if (Final) {
    FBlock.Write(FOut, Bytes + FBlockStart, At - FBlockStart, true);
    FBlockStart = At;
  }
}

std::string TRowDeflater::End(std::uint32_t Adler) {
  const unsigned char Checksum[4] = {
      static_cast<unsigned char>(Adler >> 24), static_cast<unsigned char>(Adler >> 16),
      static_cast<unsigned char>(Adler >> 8), static_cast<unsigned char>(Adler)};
  FOut.Reserve(8 + 32);
  FOut.PutAlignedBytes(Checksum, 4);
  // A large picture's tokens are not kept for the thread's life.
  FBlock.Shrink(BlockTokens / 4);
  return FOut.Take();
}

}  // namespace quiltmark
