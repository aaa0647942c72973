// Compares TryParseInteger with a plain second reading that strips the prefix, drops
// leading zeros, counts the significant digits and leaves the arithmetic to
// std::from_chars in 64 bits.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "integer_text.h"

using namespace quiltmark;

namespace {

// True for an empty text as well, so the caller checks for that separately.
bool AllDigits(std::string_view Digits, int Base) {
  for (char C : Digits) {
    const bool Decimal = C >= '0' && C <= '9';
    const bool Hex = (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
    if (!Decimal && !(Base == 16 && Hex))
      return false;
  }
  return true;
}

bool ReferenceRead(std::string_view Text, std::int32_t& Value) {
  while (!Text.empty() && Text.front() == ' ')
    Text.remove_prefix(1);
  bool Negative = false;
  if (!Text.empty() && (Text.front() == '+' || Text.front() == '-')) {
    Negative = Text.front() == '-';
    Text.remove_prefix(1);
  }
  int Base = 10;
  // At most one prefix may go: without the break, "$x1" would lose both "$" and "x" and be read as
  // 1.
  for (std::string_view Prefix : {"0x", "0X", "$", "x", "X"}) {
    if (Text.starts_with(Prefix)) {
      Base = 16;
      Text.remove_prefix(Prefix.size());
      break;
    }
  }
  if (Text.empty() || !AllDigits(Text, Base))
    return false;
  // The last digit stays even if it is a zero, so "000" becomes "0" and from_chars always has
  // something to read.
  while (Text.size() > 1 && Text.front() == '0')
    Text.remove_prefix(1);
  if (Text.size() > (Base == 16 ? 8u : 10u))
    return false;

  // Ten decimal digits reach at most 9999999999, which fits in 64 bits, so from_chars cannot
  // overflow and its result needs no check. The range is tested after the sign is applied.
  std::int64_t Magnitude = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), Magnitude, Base);
  if (Base == 16) {
    const auto Pattern = std::uint32_t(Magnitude);
    Value = std::int32_t(Negative ? 0u - Pattern : Pattern);
    return true;
  }
  const std::int64_t Signed = Negative ? -Magnitude : Magnitude;
  if (Signed < INT32_MIN || Signed > INT32_MAX)
    return false;
  Value = std::int32_t(Signed);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // The data need not end in a NUL, so the length has to come from Size.
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  std::int32_t Value = 0, Expected = 0;
  const bool Read = TryParseInteger(Text, Value);
  // Values are compared only when both readers accept the text. The abort is what makes the fuzzer
  // report and keep the input.
  if (Read != ReferenceRead(Text, Expected) || (Read && Value != Expected))
    std::abort();
  return 0;
}
