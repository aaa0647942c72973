#include "float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace quiltmark {
namespace {

std::string Shortest(float Number) {
  std::string Text;
  AppendShortest(Text, Number);
  return Text;
}

std::string Expected(float Number) {
  char Digits[64];
  const auto Result = std::to_chars(Digits, Digits + sizeof Digits, Number == 0 ? 0.0f : Number);
  return std::string(Digits, Result.ptr);
}

// The standard library's std::to_chars, where it has one, is the reference: the same
// text for the numbers of pictures, around every power of two (where the range that
// reads back is lopsided), at the ends of the range, and for random bit patterns.
TEST(FloatText, WritesWhatToCharsWrites) {
  std::vector<float> Numbers = {0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                0.1f,
                                85.333336f,
                                1e-7f,
                                5.9604645e-08f,
                                16777216.0f,
                                16777218.0f,
                                1073741824.0f,
                                123456790.0f,
                                1e10f,
                                3.4e5f,
                                std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::denorm_min(),
                                9.999999e-5f,
                                0.001f};
  for (int Side = 0; Side <= 4096 * 3; ++Side)
    Numbers.push_back(float(Side) / 3.0f);
  for (int Exponent = -149; Exponent <= 127; ++Exponent)
    for (int Step = -2; Step <= 2; ++Step) {
      const auto Bits =
          std::bit_cast<std::uint32_t>(std::ldexp(1.0f, Exponent)) + std::uint32_t(Step);
      Numbers.push_back(std::bit_cast<float>(Bits));
    }
  std::mt19937 Random(17);
  for (int I = 0; I < 200000; ++I)
    Numbers.push_back(std::bit_cast<float>(std::uint32_t(Random())));
  for (const float Number : Numbers) {
    if (!std::isfinite(Number))
      continue;
    ASSERT_EQ(Shortest(Number), Expected(Number)) << std::hexfloat << Number;
    ASSERT_EQ(Shortest(-Number), Expected(-Number)) << std::hexfloat << -Number;
  }
}

}  // namespace
}  // namespace quiltmark
