/*
 * Compares digests, written out as hexadecimal text by Hex, with known strings. One test walks a
 * table of inputs from the empty text to a million bytes, and the other feeds bytes at both ends
 * of the range.
 */
#include "sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace quiltmark {

namespace {

std::string Hex(const TSha256Digest& Digest) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string Text;
  // The high half of each byte comes first, as in published digests: 0xBA gives Digits[11], "b",
  // then Digits[10], "a".
  for (const std::uint8_t Byte : Digest)
    Text.append({Digits[Byte >> 4], Digits[Byte & 15]});
  return Text;
}

}  // namespace

// The examples of FIPS 180-4, and lengths around the padding's turns: 55 bytes still
// take their length in the same block, 56 need a second one, 64 fill one exactly.
TEST(Sha256, GivesThePublishedDigests) {
  const struct {
    std::string Bytes;
    // The comparison below is between a std::string and this pointer, so it compares characters
    // and not addresses.
    const char* Digest;
  } Cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
       "klmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Only the length is printed on a mismatch, since one of the texts is a million bytes long.
  for (const auto& Case : Cases)
    EXPECT_EQ(Hex(Sha256(Case.Bytes)), Case.Digest) << Case.Bytes.size() << " bytes";
}

// Bytes above 0x7F must not turn negative on their way into the words.
TEST(Sha256, TakesEveryByteUnsigned) {
  // The length 2 is passed to append because the literal starts with a zero byte, which would
  // otherwise end it at once. 64 rounds give 128 bytes, two full blocks.
  std::string Bytes;
  for (int I = 0; I < 64; ++I)
    Bytes.append("\x00\xff", 2);
  EXPECT_EQ(Hex(Sha256(Bytes)), "4e7304d2eb82b60c60a38fef79fbc4161d126134bc0b5aa0576d7bf8e24d0056");
}

}  // namespace quiltmark
