#include "float_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quiltmark {

namespace {

// Room for the exact digits of a float's value and bounds in quarters of its last
// place, times the power of ten that makes them whole: at most 2^26 * 5^151, 114 digits.
constexpr std::size_t Width = 120;
using TDigits = std::array<char, Width>;

// The exact decimal digits of Mantissa * 2^Exponent * 10^Shift (Shift at least
// -Exponent, so that it is whole), right-aligned with leading zeros. Worked out in
// base-10^9 limbs: the powers of two and five are multiplied in a few at a time.
TDigits ExactDigits(std::uint64_t Mantissa, int Exponent, int Shift) {
  std::array<std::uint32_t, 16> Limbs;  // least significant first
  std::size_t Count = 0;
  for (; Mantissa > 0; Mantissa /= 1000000000)
    Limbs[Count++] = std::uint32_t(Mantissa % 1000000000);
  const auto Multiply = [&](std::uint32_t Factor) {  // Factor below 2^32
    std::uint64_t Carry = 0;
    for (std::size_t I = 0; I < Count; ++I) {
      Carry += std::uint64_t(Limbs[I]) * Factor;
      Limbs[I] = std::uint32_t(Carry % 1000000000);
      Carry /= 1000000000;
    }
    for (; Carry > 0; Carry /= 1000000000)
      Limbs[Count++] = std::uint32_t(Carry % 1000000000);
  };
  // 10^Shift * 2^Exponent = 2^(Shift + Exponent) * 5^Shift.
  for (int Twos = Shift + Exponent; Twos > 0; Twos -= 16)
    Multiply(1u << std::min(Twos, 16));
  for (int Fives = Shift; Fives > 0; Fives -= 13) {
    std::uint32_t Power = 1;
    for (int I = std::min(Fives, 13); I > 0; --I)
      Power *= 5;
    Multiply(Power);
  }
  TDigits Digits;
  Digits.fill('0');
  std::size_t At = Width;
  for (std::size_t I = 0; I < Count; ++I)
    for (std::uint32_t Limb = Limbs[I], K = 0; K < 9; ++K, Limb /= 10)
      Digits[--At] = char('0' + Limb % 10);
  return Digits;
}

// The comparison of Prefix's first Kept digits followed by zeros with Digits.
int CompareRounded(const TDigits& Prefix, std::size_t Kept, const TDigits& Digits) {
  if (const int Order = std::memcmp(Prefix.data(), Digits.data(), Kept))
    return Order;
  for (std::size_t I = Kept; I < Width; ++I)
    if (Digits[I] != '0')
      return -1;
  return 0;
}

}  // namespace

void AppendShortest(std::string& Text, float Number) {
  if (Number == 0 || !std::isfinite(Number)) {
    Text += Number == 0 ? "0" : std::isnan(Number) ? "nan" : Number < 0 ? "-inf" : "inf";
    return;  // no "-0"
  }
  int BinaryExponent;
  const float Fraction = std::frexp(std::fabs(Number), &BinaryExponent);
  // Number = Mantissa * 2^Exponent with a 24-bit Mantissa (fewer below the normal range).
  int Exponent = std::max(BinaryExponent - 24, -149);
  const auto Mantissa = std::uint64_t(std::ldexp(Fraction, BinaryExponent - Exponent));
  // In quarters of 2^Exponent: the value, and the bounds. Below a power of two the
  // neighbour is half as far, and a decimal on a bound reads back as the even mantissa.
  const bool Closer = Mantissa == (1u << 23) && Exponent > -149;
  const std::uint64_t Value = 4 * Mantissa, Low = Value - (Closer ? 1 : 2), High = Value + 2;
  Exponent -= 2;
  const bool BoundsRead = Mantissa % 2 == 0;
  const int Shift = std::max(0, -Exponent);
  const TDigits V = ExactDigits(Value, Exponent, Shift), L = ExactDigits(Low, Exponent, Shift),
                H = ExactDigits(High, Exponent, Shift);
  const auto Inside = [&](const TDigits& Candidate, std::size_t Kept) {
    const int FromLow = CompareRounded(Candidate, Kept, L);
    const int FromHigh = CompareRounded(Candidate, Kept, H);
    return BoundsRead ? FromLow >= 0 && FromHigh <= 0 : FromLow > 0 && FromHigh < 0;
  };
  // Keeping fewer digits than L and H share, or than L has before its trailing zeros,
  // rounds down below L and up above H: start at the first Kept that can lie inside.
  // The leading zeros leave room for rounding up.
  std::size_t Shared = 0;
  while (L[Shared] == H[Shared])
    ++Shared;
  std::size_t LowEnd = Width;
  while (L[LowEnd - 1] == '0')
    --LowEnd;
  // Keeping Kept digits: the value rounded down, or up (unless nothing was dropped).
  TDigits Best;
  std::size_t Kept = std::max<std::size_t>(1, std::min(Shared, LowEnd));
  for (;; ++Kept) {
    if (CompareRounded(V, Kept, V) == 0) {
      Best = V;
      break;
    }
    TDigits Up = V;
    std::size_t I = Kept;
    while (Up[--I] == '9')
      Up[I] = '0';
    ++Up[I];
    const bool DownInside = Inside(V, Kept), UpInside = Inside(Up, Kept);
    if (!DownInside && !UpInside)
      continue;
    bool TakeUp = UpInside;
    if (DownInside && UpInside) {  // the nearer, or the even one at half-way
      TDigits Half;
      Half.fill('0');
      Half[Kept] = '5';
      const int Rest = std::memcmp(V.data() + Kept, Half.data() + Kept, Width - Kept);
      TakeUp = Rest > 0 || (Rest == 0 && (V[Kept - 1] - '0') % 2 == 1);
    }
    Best = TakeUp ? Up : V;
    break;
  }
  // Best's significant digits, and the power of ten of the first.
  std::size_t First = 0;
  while (Best[First] == '0')
    ++First;
  std::size_t End = Kept;
  while (Best[End - 1] == '0')
    --End;
  const std::string Digits(Best.data() + First, End - First);
  const int DecimalExponent = int(Width - First) - 1 - Shift;
  const bool Negative = Number < 0;
  const int Count = int(Digits.size());

  std::string Scientific(1, Digits[0]);
  if (Count > 1) {
    Scientific += '.';
    Scientific.append(Digits, 1);
  }
  Scientific += DecimalExponent < 0 ? "e-" : "e+";
  const int Magnitude = DecimalExponent < 0 ? -DecimalExponent : DecimalExponent;
  if (Magnitude < 10)
    Scientific += '0';
  Scientific += std::to_string(Magnitude);
  std::string Fixed;
  if (DecimalExponent >= Count - 1) {  // a whole number: std::to_chars writes its exact digits
    Fixed = DecimalExponent < 19 ? std::to_string(std::uint64_t(std::fabs(double(Number))))
                                 : Scientific;
  } else if (DecimalExponent >= 0) {
    Fixed.append(Digits, 0, std::size_t(DecimalExponent) + 1);
    Fixed += '.';
    Fixed.append(Digits, std::size_t(DecimalExponent) + 1);
  } else {
    Fixed = "0.";
    Fixed.append(std::size_t(-DecimalExponent - 1), '0');
    Fixed += Digits;
  }
  if (Negative)
    Text += '-';
  Text += Fixed.size() <= Scientific.size() ? Fixed : Scientific;
}

}  // namespace quiltmark
