#include "value_from_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quiltmark {

namespace {

std::int32_t Pattern(std::uint32_t Bits) { return std::int32_t(Bits); }

}  // namespace

// The expected patterns are the first four bytes of the published SHA-256 test digests
// (FIPS 180 examples), so a wrong byte order or a text cut short shows at once.
TEST(ValueFromText, IsTheFirstFourDigestBytesBigEndian) {
  const struct {
    std::string Text;
    std::uint32_t DigestStart;
  } Cases[] = {
      {"", 0xe3b0c442},
      {"abc", 0xba7816bf},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 0x248d6a61},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopq"
       "klmnopqrlmnopqrsmnopqrstnopqrstu",
       0xcf5b16a7},
      {std::string(1000000, 'a'), 0xcdc76e5c},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(ValueFromText(Case.Text), Pattern(Case.DigestStart)) << Case.Text.substr(0, 20);
}

TEST(ValueFromText, HashesEveryByteOfTheText) {
  EXPECT_EQ(ValueFromText(std::string_view("\0", 1)), Pattern(0x6e340b9c));
  EXPECT_EQ(ValueFromText("J\xc3\xbcrgen"), Pattern(0xc58fb672));  // "Jürgen" in UTF-8
  EXPECT_NE(ValueFromText("abc"), ValueFromText("abc "));
}

TEST(NormalizedEmail, TrimsBlanksAndLowersAsciiCaseFirst) {
  const std::int32_t Expected = ValueFromText("foo@example.com");
  EXPECT_EQ(Expected, Pattern(0x321ba197));
  for (const char* Address :
       {"foo@example.com", "Foo@Example.COM", " \t foo@EXAMPLE.com\r\n", "\nFOO@EXAMPLE.COM  "})
    EXPECT_EQ(ValueFromText(NormalizedEmail(Address)), Expected) << Address;
}

TEST(NormalizedEmail, KeepsInnerBlanksAndBytesBeyondAscii) {
  EXPECT_EQ(NormalizedEmail("  A B\t"), "a b");
  EXPECT_EQ(NormalizedEmail("J\xc3\x9cRGEN@X.DE"), "j\xc3\x9crgen@x.de");  // "Ü" stays
  EXPECT_EQ(NormalizedEmail(" \t\r\n"), "");
  EXPECT_EQ(NormalizedEmail(""), "");
  EXPECT_EQ(NormalizedEmail("\va@b\v"), "\va@b\v");  // only the four blanks are trimmed
}

// Every caller reads through here, so each kind's failure and the digits a digest is
// read from (the first eight, though all 64 must be hexadecimal) are checked once.
TEST(ReadValue, ReadsEachKindOrSaysWhyNot) {
  const std::string Digest = "BA7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const struct {
    TValueKind Kind;
    std::string Text;
    std::uint32_t Value;
    std::string_view FailureStart;
  } Cases[] = {
      {TValueKind::Number, " -0x1F", std::uint32_t(-31), ""},
      {TValueKind::Number, "1.5", 0, "not a number"},
      {TValueKind::Number, "", 0, "not a number"},
      {TValueKind::Text, "abc", 0xba7816bf, ""},
      {TValueKind::Text, "", 0xe3b0c442, ""},
      {TValueKind::Email, " Foo@Example.COM\n", 0x321ba197, ""},
      {TValueKind::Email, " \t\r\n", 0, "the address is blank"},
      {TValueKind::Digest, Digest, 0xba7816bf, ""},
      {TValueKind::Digest, Digest.substr(1), 0, "a SHA-256 digest is 64 hexadecimal digits"},
      {TValueKind::Digest, Digest.substr(0, 63) + "g", 0, "a SHA-256 digest"},
      {TValueKind::Digest, Digest + "0", 0, "a SHA-256 digest"},
  };
  for (const auto& Case : Cases) {
    const TValueReading Reading = ReadValue(Case.Kind, Case.Text);
    EXPECT_TRUE(Reading.Failure.starts_with(Case.FailureStart)) << Case.Text;
    EXPECT_EQ(Reading.Failure.empty(), Case.FailureStart.empty()) << Case.Text;
    if (Reading.Failure.empty()) {
      EXPECT_EQ(Reading.Value, Pattern(Case.Value)) << Case.Text;
    }
  }
}

}  // namespace quiltmark
