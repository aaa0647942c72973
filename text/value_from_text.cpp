#include "value_from_text.h"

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
  std::uint32_t Pattern = 0;
  for (std::size_t I = 0; I < DigestDigits; ++I) {
    const char C = Hex[I];
    unsigned Digit;
    if (C >= '0' && C <= '9')
      Digit = unsigned(C - '0');
    else if (C >= 'a' && C <= 'f')
      Digit = unsigned(C - 'a' + 10);
    else if (C >= 'A' && C <= 'F')
      Digit = unsigned(C - 'A' + 10);
    else
      return false;
    if (I < 8)  // the first four bytes
      Pattern = Pattern << 4 | Digit;
  }
  Value = std::int32_t(Pattern);
  return true;
}

std::string NormalizedEmail(std::string_view Address) {
  constexpr std::string_view Blanks = " \t\r\n";
  const std::size_t First = Address.find_first_not_of(Blanks);
  if (First == std::string_view::npos)
    return {};
  const std::size_t Last = Address.find_last_not_of(Blanks);
  std::string Result(Address.substr(First, Last - First + 1));
  for (char& C : Result)
    if (C >= 'A' && C <= 'Z')
      C = char(C - 'A' + 'a');
  return Result;
}

}  // namespace quiltmark
