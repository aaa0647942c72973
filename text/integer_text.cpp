/*
 * Converts between text and 32-bit integers. The signed reader strips spaces, sign and prefix,
 * leaves the bare digits to one of two unsigned readers, and applies the sign in unsigned
 * arithmetic, where wrap-around is well defined.
 */
#include "integer_text.h"

#include "ascii_text.h"

namespace quiltmark {

bool TryParseHex(std::string_view Digits, std::uint32_t& Pattern) {
  Pattern = 0;
  // Leading zeros leave Pattern at 0, so any number of them passes. After a failure Pattern may
  // hold a partial result.
  for (char C : Digits) {
    const int D = HexDigit(C);
    // A digit that arrives above 0x0FFFFFFF would push a significant bit out.
    if (D < 0 || Pattern > 0x0FFFFFFFu)
      return false;
    Pattern = Pattern << 4 | std::uint32_t(D);
  }
  return !Digits.empty();
}

bool TryParseDecimal(std::string_view Digits, std::uint32_t& Number) {
  Number = 0;
  for (char C : Digits) {
    // Tests before multiplying: after 429496729 a 5 still fits (4294967295), but for a 6 the limit
    // drops to 429496728 and the text is refused.
    if (C < '0' || C > '9' || Number > (0xFFFFFFFFu - std::uint32_t(C - '0')) / 10)
      return false;
    Number = Number * 10 + std::uint32_t(C - '0');
  }
  return !Digits.empty();
}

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
  if (PrefixLength > 0) {
    std::uint32_t Pattern;
    if (!TryParseHex(Digits, Pattern))
      return false;
    Value = std::int32_t(Negative ? 0u - Pattern : Pattern);
    return true;
  }

  std::uint32_t Magnitude;
  // The negative side reaches one further: 2147483648 passes only with "-".
  if (!TryParseDecimal(Digits, Magnitude) || Magnitude > (Negative ? 2147483648u : 2147483647u))
    return false;
  Value = std::int32_t(Negative ? 0u - Magnitude : Magnitude);
  return true;
}

std::string IntegerToText(std::int32_t Value) { return std::to_string(Value); }

}  // namespace quiltmark
