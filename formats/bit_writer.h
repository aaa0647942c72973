// TBitWriter: bits into bytes from each byte's low bit up, as deflate packs them.
//
// Put writes unchecked into room made beforehand by Reserve, four bytes at a time: a
// block's size in bits is known before it is written (deflate_block.h). A loop of many
// Puts goes through a TBurst, whose state the compiler keeps in registers.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace quiltmark {

class TBitWriter {
public:
  // Empties the writer, keeping its memory.
  void Clear() {
    FLength = 0;
    FBits = 0;
    FCount = 0;
  }

  // Room for Bits more bits of Put and PutBytes.
  void Reserve(std::size_t Bits) {
    const std::size_t Needed = FLength + (FCount + Bits + 7) / 8 + 8;
    if (FBytes.size() < Needed)
      FBytes.resize(std::max(Needed, FBytes.size() + FBytes.size() / 2));
  }

  // Count <= 32 bits of Value, its lowest first. Precondition: Value < 2^Count, and
  // room reserved.
  void Put(std::uint32_t Value, unsigned Count) { TBurst(*this).Put(Value, Count); }

  // The writer's state in a local object for a loop of Puts: the writer's own fields the
  // compiler reloads after every byte stored, since a byte may alias them. The writer
  // gets the state back when the burst ends.
  class TBurst {
  public:
    explicit TBurst(TBitWriter& Writer)
        : FWriter(Writer),
          FNext(Writer.FBytes.data() + Writer.FLength),
          FBits(Writer.FBits),
          FCount(Writer.FCount) {}
    ~TBurst() {
      FWriter.FLength = std::size_t(FNext - FWriter.FBytes.data());
      FWriter.FBits = FBits;
      FWriter.FCount = FCount;
    }
    TBurst(const TBurst&) = delete;
    TBurst& operator=(const TBurst&) = delete;

    // As TBitWriter's Put.
    void Put(std::uint32_t Value, unsigned Count) {
      assert(Count <= 32 && (Count == 32 || Value >> Count == 0));
      FBits |= std::uint64_t(Value) << FCount;
      FCount += Count;
      if (FCount >= 32) {
        assert(FNext + 4 <= FWriter.FBytes.data() + FWriter.FBytes.size());
        const std::uint32_t Word = std::uint32_t(FBits);
        const char Four[4] = {char(Word), char(Word >> 8), char(Word >> 16), char(Word >> 24)};
        std::memcpy(FNext, Four, 4);
        FNext += 4;
        FBits >>= 32;
        FCount -= 32;
      }
    }

  private:
    TBitWriter& FWriter;
    char* FNext;
    std::uint64_t FBits;
    unsigned FCount;
  };

  // The bits written after the last whole byte, 0 to 7.
  unsigned PartBits() const { return FCount % 8; }

  // Zeros up to the next byte's start, then Count bytes as they are. Precondition: room
  // reserved.
  void PutAlignedBytes(const unsigned char* Bytes, std::size_t Count) {
    Put(0, (8 - FCount % 8) % 8);
    for (; FCount > 0; FCount -= 8, FBits >>= 8)
      FBytes[FLength++] = char(FBits & 0xFF);
    assert(FLength + Count <= FBytes.size());
    if (Count > 0)
      std::memcpy(FBytes.data() + FLength, Bytes, Count);
    FLength += Count;
  }

  // The bytes written, the last one filled up with zeros; the writer is empty after it.
  std::string Take() {
    Reserve(0);
    for (; FCount > 0; FCount = FCount > 8 ? FCount - 8 : 0, FBits >>= 8)
      FBytes[FLength++] = char(FBits & 0xFF);
    FBytes.resize(FLength);
    std::string Bytes = std::move(FBytes);
    FBytes.clear();
    Clear();
    return Bytes;
  }

private:
  std::string FBytes;       // FLength bytes written, then room
  std::size_t FLength = 0;  // of FBytes
  std::uint64_t FBits = 0;  // FCount bits, below 32, not yet in FBytes
  unsigned FCount = 0;
};

}  // namespace quiltmark
