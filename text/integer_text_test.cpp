/*
 * Checks the integer reader against tables of accepted and refused texts, and the writer against
 * exact strings that are then read back. The tables centre on the edges: both ends of the signed
 * range and the first values beyond them, hexadecimal patterns with the top bit set, and signs or
 * prefixes with no digits after them.
 */
#include "integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quiltmark {

namespace {

constexpr std::int32_t Min32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max32 = std::numeric_limits<std::int32_t>::max();

TEST(TryParseInteger, ReadsTheAcceptedForms) {
  struct Case {
    const char* Text;
    std::int32_t Expected;
  };
  const Case Cases[] = {
      {"0", 0},
      {"12", 12},
      {"0012", 12},
      {"  12", 12},
      {"+12", 12},
      {"-12", -12},
      {"-0", 0},
      {"   -7", -7},
      {"2147483647", Max32},
      {"-2147483648", Min32},
      {"+2147483647", Max32},
      {"0000000000002147483647", Max32},  // leading zeros are not significant
      {"$1F", 31},
      {"x1f", 31},
      {"X1F", 31},
      {"0x1F", 31},
      {"0X1f", 31},
      {"$abcdef", 0xABCDEF},
      {"-$10", -16},
      {"+$10", 16},
      {" -x10", -16},
      {"$FFFFFFFF", -1},
      {"$7FFFFFFF", Max32},
      {"$80000000", Min32},
      {"-$80000000", Min32},  // negation wraps around
      {"-$FFFFFFFF", 1},
      {"$000000001", 1},
      {"$00000000FFFFFFFF", -1},
      {"0x0", 0},
      {"$0", 0},
  };
  for (const Case& C : Cases) {
    // No case expects 12345, so a reader that returned true without storing a value would be
    // noticed.
    std::int32_t Value = 12345;
    EXPECT_TRUE(TryParseInteger(C.Text, Value)) << '"' << C.Text << '"';
    EXPECT_EQ(Value, C.Expected) << '"' << C.Text << '"';
  }
}

// Covers stray blanks, doubled signs and prefixes, a sign after the prefix, numbers one past
// either limit, nine significant hexadecimal digits, and digits of other scripts, whose UTF-8
// bytes are not ASCII digits.
TEST(TryParseInteger, RefusesEveryOtherForm) {
  const char* const Texts[] = {
      "",           "   ",        "-",           "+",           "12 ",        " 12 ",
      "1 2",        "\t12",       "12\n",        "1.5",         "1,5",        "1e3",
      "--5",        "+-5",        "-+5",         "$",           "x",          "0x",
      "-$",         "$-10",       "0x-1",        "$+1",         "$ 1",        "$1G",
      "0xx1",       "$$1",        "2147483648",  "-2147483649", "4294967296", "99999999999",
      "$100000000", "$123456789", "0x1FFFFFFFF", "abc",         "12abc",      "٣",
      "１２",       "0b101",      "&12",         "12$",
  };
  for (const char* Text : Texts) {
    std::int32_t Value = 12345;
    EXPECT_FALSE(TryParseInteger(Text, Value)) << '"' << Text << '"';
  }
}

// The explicit lengths keep the NUL inside the text; built from a plain C string, the first would
// end at "12" and be accepted. The literals are split because "\03" and "\012" would each be read
// as a single octal escape.
TEST(TryParseInteger, ANulCharacterEndsNothing) {
  std::int32_t Value;
  EXPECT_FALSE(TryParseInteger(std::string("12\0"
                                           "3",
                                           4),
                               Value));
  EXPECT_FALSE(TryParseInteger(std::string("\0"
                                           "12",
                                           3),
                               Value));
}

TEST(IntegerToText, WritesPlainDecimalAndReadsBack) {
  struct Case {
    std::int32_t Value;
    const char* Text;
  };
  const Case Cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {1000000, "1000000"},
      {Max32, "2147483647"},
      {Min32, "-2147483648"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(IntegerToText(C.Value), C.Text);
    // Reading back Min32 depends on the reader allowing a magnitude of 2147483648 after "-", one
    // more than it allows without.
    std::int32_t Back = 0;
    EXPECT_TRUE(TryParseInteger(IntegerToText(C.Value), Back));
    EXPECT_EQ(Back, C.Value);
  }
}

}  // namespace

}  // namespace quiltmark
