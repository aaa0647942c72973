/*
 * Turns user input into a 32-bit value. ReadValue picks the route by kind: numbers are parsed,
 * texts are hashed, addresses are normalised and then hashed, and digests are cut to their first
 * eight digits. Hashing a text and passing its digest therefore give the same value.
 */
#include "value_from_text.h"

#include "ascii_text.h"
#include "integer_text.h"
#include "sha256.h"

namespace quiltmark {

std::int32_t ValueFromText(std::string_view Utf8) {
  const TSha256Digest Digest = Sha256(Utf8);
  std::uint32_t Pattern = 0;
  for (int I = 0; I < 4; ++I)
    Pattern = Pattern << 8 | Digest[std::size_t(I)];
  // Conversion to a signed type keeps the bit pattern (two's complement, C++20).
  return std::int32_t(Pattern);
}

bool ValueFromDigest(std::string_view Hex, std::int32_t& Value) {
  constexpr std::size_t DigestDigits = 64;
  if (Hex.size() != DigestDigits)
    return false;
  // All 64 digits are checked before Value is written, so a refused digest leaves the caller's
  // Value as it was.
  for (char C : Hex)
    if (HexDigit(C) < 0)
      return false;
  std::uint32_t Pattern;
  TryParseHex(Hex.substr(0, 8), Pattern);  // the first four bytes
  Value = std::int32_t(Pattern);
  return true;
}

std::string NormalizedEmail(std::string_view Address) {
  constexpr std::string_view Blanks = " \t\r\n";
  // For a blank address First is npos, and substr would throw; past this check the search for Last
  // must succeed.
  const std::size_t First = Address.find_first_not_of(Blanks);
  if (First == std::string_view::npos)
    return {};
  const std::size_t Last = Address.find_last_not_of(Blanks);
  std::string Result(Address.substr(First, Last - First + 1));
  for (char& C : Result)
    C = AsciiLower(C);
  return Result;
}

TValueReading ReadValue(TValueKind Kind, std::string_view Text) {
  TValueReading Reading;
  switch (Kind) {
    case TValueKind::Number:
      if (!TryParseInteger(Text, Reading.Value))
        Reading.Failure =
            "not a number from -2147483648 to 2147483647 (decimal, or hexadecimal after "
            "\"$\", \"x\" or \"0x\")";
      break;
    case TValueKind::Text:
      Reading.Value = ValueFromText(Text);
      break;
    case TValueKind::Email: {
      // Blankness is tested before hashing, because the empty text has a hash too and would pass
      // as an ordinary value.
      const std::string Address = NormalizedEmail(Text);
      if (Address.empty())
        Reading.Failure = "the address is blank";
      else
        Reading.Value = ValueFromText(Address);
      break;
    }
    case TValueKind::Digest:
      if (!ValueFromDigest(Text, Reading.Value))
        Reading.Failure = "a SHA-256 digest is 64 hexadecimal digits";
      break;
  }
  return Reading;
}

}  // namespace quiltmark
