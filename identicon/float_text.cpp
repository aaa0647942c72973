#include "float_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quiltmark {

namespace {

// The exact decimal digits of Mantissa * 2^Exponent * 10^Shift (with Shift at least
// -Exponent when Exponent is negative, so that the result is whole), without leading
// zeros, in base-10^9 limbs: the powers of two and five are multiplied in a few at a
// time.
std::string ExactDigits(std::uint64_t Mantissa, int Exponent, int Shift) {
  std::vector<std::uint32_t> Limbs;  // least significant first
  for (; Mantissa > 0; Mantissa /= 1000000000)
    Limbs.push_back(std::uint32_t(Mantissa % 1000000000));
  const auto Multiply = [&](std::uint32_t Factor) {  // Factor below 2^32
    std::uint64_t Carry = 0;
    for (std::uint32_t& Limb : Limbs) {
      Carry += std::uint64_t(Limb) * Factor;
      Limb = std::uint32_t(Carry % 1000000000);
      Carry /= 1000000000;
    }
    for (; Carry > 0; Carry /= 1000000000)
      Limbs.push_back(std::uint32_t(Carry % 1000000000));
  };
  // 10^Shift * 2^Exponent = 2^(Shift + Exponent) * 5^Shift.
  for (int Twos = Shift + Exponent; Twos > 0; Twos -= 16)
    Multiply(1u << std::min(Twos, 16));
  for (int Fives = Shift; Fives > 0; Fives -= 13)
    Multiply(Fives >= 13 ? 1220703125u : std::uint32_t(std::pow(5, Fives)));
  std::string Digits;
  for (std::size_t I = Limbs.size(); I-- > 0;) {
    const std::string Limb = std::to_string(Limbs[I]);
    if (!Digits.empty())
      Digits.append(9 - Limb.size(), '0');
    Digits += Limb;
  }
  return Digits;
}

// Adds 1 to a string of decimal digits that does not start with 9.
void Increment(std::string& Digits) {
  std::size_t I = Digits.size();
  while (Digits[--I] == '9')
    Digits[I] = '0';
  ++Digits[I];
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
  // One leading zero more than the high bound needs, so rounding up cannot carry out.
  std::string V = ExactDigits(Value, Exponent, Shift), L = ExactDigits(Low, Exponent, Shift),
              H = ExactDigits(High, Exponent, Shift);
  const std::size_t Length = H.size() + 1;
  V.insert(0, Length - V.size(), '0');
  L.insert(0, Length - L.size(), '0');
  H.insert(0, Length - H.size(), '0');
  const auto Inside = [&](const std::string& Candidate) {
    return BoundsRead ? L <= Candidate && Candidate <= H : L < Candidate && Candidate < H;
  };
  // Keeping fewer digits than L and H share, or than L has before its trailing zeros,
  // rounds down below L and up above H: start at the first Kept that can lie inside.
  std::size_t Shared = 0;
  while (L[Shared] == H[Shared])
    ++Shared;
  const std::size_t Start = std::max<std::size_t>(1, std::min(Shared, L.find_last_not_of('0') + 1));
  // Keeping Kept digits: the value rounded down, and up (unless nothing was dropped).
  std::string Best;
  for (std::size_t Kept = Start;; ++Kept) {
    const std::size_t Dropped = Length - Kept;
    std::string Down = V.substr(0, Kept) + std::string(Dropped, '0');
    if (Down == V) {
      Best = V;
      break;
    }
    std::string Up = Down;
    Up.resize(Kept);
    Increment(Up);
    Up.append(Dropped, '0');
    const bool DownInside = Inside(Down), UpInside = Inside(Up);
    if (!DownInside && !UpInside)
      continue;
    bool TakeUp = UpInside;
    if (DownInside && UpInside) {
      const std::string Half = "5" + std::string(Dropped - 1, '0');
      const int Rest = V.compare(Kept, Dropped, Half);
      TakeUp = Rest > 0 || (Rest == 0 && (Down[Kept - 1] - '0') % 2 == 1);
    }
    Best = TakeUp ? std::move(Up) : std::move(Down);
    break;
  }
  // Best's significant digits, and the power of ten of the first.
  const std::size_t First = Best.find_first_not_of('0');
  std::string Digits = Best.substr(First);
  const int DecimalExponent = int(Best.size() - First) - 1 - Shift;
  while (Digits.size() > 1 && Digits.back() == '0')
    Digits.pop_back();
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
