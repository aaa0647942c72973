// Reading and writing a 32-bit integer as text, as the value field and the render
// command read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quiltmark {

// Reads the whole text, or fails:
//   leading spaces (code 32 only), one optional "+" or "-", then either
//   - "$", "x", "X", "0x" or "0X" and one or more hexadecimal digits, at most eight
//     significant ones, read as a 32-bit two's-complement pattern ("-" negates it
//     with wrap-around), or
//   - one or more decimal digits whose signed value lies in -2147483648..2147483647.
// Nothing else is allowed: no other blanks, no second sign, no decimal separator.
bool TryParseInteger(std::string_view Text, std::int32_t& Value);

// The digits alone, for the parts of numbers that other texts hold: one or more
// hexadecimal digits of either case with at most eight significant ones, as a 32-bit
// pattern; one or more decimal digits of a number below 2^32. Nothing else, no sign.
bool TryParseHex(std::string_view Digits, std::uint32_t& Pattern);
bool TryParseDecimal(std::string_view Digits, std::uint32_t& Number);

// Plain decimal: "-" before a negative number, no leading zeros, no separators.
std::string IntegerToText(std::int32_t Value);

}  // namespace quiltmark
