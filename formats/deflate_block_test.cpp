#include "deflate_block.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quiltmark {

namespace {

using TBytes = std::vector<unsigned char>;

// The bytes zlib's inflate makes of raw deflate blocks, or a note of why it refused them.
std::string RawInflated(const std::string& Blocks) {
  z_stream Z{};
  if (inflateInit2(&Z, -15) != Z_OK)
    return "no inflate";
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Blocks.data()));
  Z.avail_in = uInt(Blocks.size());
  std::string Out;
  int Result = Z_OK;
  while (Result == Z_OK) {
    char Buffer[4096];
    Z.next_out = reinterpret_cast<Bytef*>(Buffer);
    Z.avail_out = sizeof Buffer;
    Result = inflate(&Z, Z_NO_FLUSH);
    Out.append(Buffer, sizeof Buffer - Z.avail_out);
    if (Result == Z_OK && Z.avail_in == 0 && Z.avail_out != 0)
      Result = Z_DATA_ERROR;  // ended before its final block
  }
  const bool AllRead = Z.avail_in == 0;
  inflateEnd(&Z);
  if (Result != Z_STREAM_END)
    return "zlib error " + std::to_string(Result);
  return AllRead ? Out : "bytes after the final block";
}

TBytes Noise(std::size_t Count, std::uint32_t Seed) {
  std::mt19937 Random(Seed);
  TBytes Bytes(Count);
  for (unsigned char& B : Bytes)
    B = static_cast<unsigned char>(Random());
  return Bytes;
}

// The form of the block whose header begins Bits bits into Stream: 0 stored, 1 fixed
// codes, 2 codes of its own.
int FormAt(const std::string& Stream, std::size_t Bits) {
  const unsigned Two =
      unsigned(std::uint8_t(Stream[Bits / 8])) |
      unsigned(Bits / 8 + 1 < Stream.size() ? std::uint8_t(Stream[Bits / 8 + 1]) : 0) << 8;
  return int(Two >> (Bits % 8 + 1) & 3);
}

// Literals for each byte, or where a byte repeats the one Distance before it for at
// least three more, a match there (as long as it can be).
void AddTokens(TDeflateBlock& Block, const TBytes& Bytes, std::size_t Begin, std::size_t End,
               std::size_t Distance) {
  for (std::size_t At = Begin; At < End;) {
    std::size_t Length = 0;
    while (At >= Distance && At + Length < End && Length < MaxMatchLength &&
           Bytes[At + Length] == Bytes[At + Length - Distance])
      ++Length;
    if (Length >= MinMatchLength) {
      Block.AddMatch(Length, Distance);
      At += Length;
    } else {
      Block.AddLiteral(Bytes[At++]);
    }
  }
}

}  // namespace

// Each block takes the shortest of its three forms, and zlib's inflate reads them all
// back: a block too short for codes of its own, text whose literals are few and common,
// runs, noise that compresses in no form (stored, in pieces of at most 65535 bytes, from
// any bit of a byte on).
TEST(DeflateBlock, TheShortestFormOfEachBlock) {
  const std::string Text = "a block of text, short but long enough for codes of its own: ";
  TBytes Letters;
  for (int I = 0; I < 40; ++I)
    Letters.insert(Letters.end(), Text.begin() + I % 7, Text.end());
  TBytes Runs(5000, 'x');
  for (std::size_t I = 0; I < Runs.size(); I += 300)
    Runs[I] = 'y';
  const TBytes Nothing, FewLetters = {'a', 'b', 'c'};
  const TBytes LongNoise = Noise(100000, 1), ShortNoise = Noise(700, 2);
  struct TCase {
    const char* Name;
    const TBytes* Bytes;
    std::size_t Distance;  // of the matches, 0 for none
    int Form;
    std::size_t LargestSize;
  } Cases[] = {
      {"nothing", &Nothing, 0, 1, 2},
      {"a few letters", &FewLetters, 0, 1, 6},
      {"letters", &Letters, 0, 2, Letters.size() * 3 / 4},
      {"runs", &Runs, 1, 2, 200},
      {"noise", &ShortNoise, 0, 0, 700 + 5},
      {"noise longer than a stored block", &LongNoise, 0, 0, 100000 + 2 * 5},
  };
  TDeflateBlock Block;
  TBitWriter Out;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TBytes& Bytes = *Case.Bytes;
    // Alone, and after a fixed block of three bits and its end (ten bits), so that the
    // block begins two bits into a byte.
    for (const bool AfterAnother : {false, true}) {
      Out.Clear();
      std::size_t Start = 0;
      if (AfterAnother) {
        Out.Reserve(10);
        Block.Write(Out, nullptr, 0, false);
        Start = 10;
      }
      AddTokens(Block, Bytes, 0, Bytes.size(), Case.Distance ? Case.Distance : Bytes.size() + 1);
      Block.Write(Out, Bytes.data(), Bytes.size(), true);
      const std::string Stream = Out.Take();
      EXPECT_EQ(RawInflated(Stream), std::string(Bytes.begin(), Bytes.end()));
      EXPECT_EQ(FormAt(Stream, Start), Case.Form);
      EXPECT_LE(Stream.size(), Case.LargestSize + (AfterAnother ? 2 : 0));
    }
  }
}

}  // namespace quiltmark
