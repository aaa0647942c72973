#include "integer_text.h"

namespace quiltmark {

namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

// Precondition: Digits is not empty. A digit that arrives while the pattern is above
// 0x0FFFFFFF would push a significant bit out of the 32 bits.
bool ReadHex(std::string_view Digits, std::uint32_t& Pattern) {
  Pattern = 0;
  for (char C : Digits) {
    const int D = HexDigit(C);
    if (D < 0 || Pattern > 0x0FFFFFFFu)
      return false;
    Pattern = Pattern << 4 | std::uint32_t(D);
  }
  return true;
}

// Precondition: Digits is not empty. The magnitude stays within 32 bits because a
// digit that arrives above 214748364 fails at once.
bool ReadDecimal(std::string_view Digits, std::uint32_t& Magnitude) {
  Magnitude = 0;
  for (char C : Digits) {
    if (C < '0' || C > '9' || Magnitude > 214748364u)
      return false;
    Magnitude = Magnitude * 10 + std::uint32_t(C - '0');
  }
  return true;
}

}  // namespace

bool TryParseInteger(std::string_view Text, std::int32_t& Value) {
  std::size_t I = Text.find_first_not_of(' ');
  if (I == std::string_view::npos)
    return false;
  Text.remove_prefix(I);

  const bool Negative = Text.front() == '-';
  if (Text.front() == '+' || Text.front() == '-')
    Text.remove_prefix(1);

  std::size_t PrefixLength = 0;
  if (Text.starts_with('$') || Text.starts_with('x') || Text.starts_with('X'))
    PrefixLength = 1;
  else if (Text.starts_with("0x") || Text.starts_with("0X"))
    PrefixLength = 2;

  const std::string_view Digits = Text.substr(PrefixLength);
  if (Digits.empty())
    return false;

  if (PrefixLength > 0) {
    std::uint32_t Pattern;
    if (!ReadHex(Digits, Pattern))
      return false;
    Value = std::int32_t(Negative ? 0u - Pattern : Pattern);
    return true;
  }

  std::uint32_t Magnitude;
  if (!ReadDecimal(Digits, Magnitude))
    return false;
  if (Magnitude > (Negative ? 2147483648u : 2147483647u))
    return false;
  Value = std::int32_t(Negative ? 0u - Magnitude : Magnitude);
  return true;
}

std::string IntegerToText(std::int32_t Value) { return std::to_string(Value); }

}  // namespace quiltmark
