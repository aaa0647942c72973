#include "render_options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using TArguments = std::vector<std::string>;

TEST(ParseRenderOptions, ReadsOptionsAndValues) {
  const struct {
    TArguments Arguments;
    int Size;
    std::string Pattern;
    std::vector<std::int32_t> Values;
  } Cases[] = {
      {{"5"}, 256, "{value}.bmp", {5}},
      {{"-s", "64", "-o", "x/{value}.bmp", "1", "2"}, 64, "x/{value}.bmp", {1, 2}},
      {{"-s64", "-ox{value}", "1"}, 64, "x{value}", {1}},
      {{"1", "-s", "0x20", "2"}, 32, "{value}.bmp", {1, 2}},           // options anywhere
      {{"-s", "8", "-s", "9", "7"}, 9, "{value}.bmp", {7}},            // the last one counts
      {{"-5", "-2147483648", "-x1F", "-$10"}, 256, "{value}.bmp", {-5, INT32_MIN, -31, -16}},
      {{"$FFFFFFFF", "0x7fffffff", " 12"}, 256, "{value}.bmp", {-1, INT32_MAX, 12}},
      {{"--", "-5"}, 256, "{value}.bmp", {-5}},
      {{"-o", "-{value}-", "3"}, 256, "-{value}-", {3}},               // an option's argument
      {{"-o", "one.bmp", "3"}, 256, "one.bmp", {3}},
      {{"-s", "16384", "3"}, 16384, "{value}.bmp", {3}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Arguments));
    const TRenderOptions Options = ParseRenderOptions(Case.Arguments);
    EXPECT_FALSE(Options.Help);
    EXPECT_EQ(Options.Size, Case.Size);
    EXPECT_EQ(Options.Pattern, Case.Pattern);
    EXPECT_EQ(Options.Values, Case.Values);
  }
}

TEST(ParseRenderOptions, HelpWinsOverWhatFollows) {
  for (const TArguments& Arguments :
       {TArguments{"-h"}, TArguments{"--help"}, TArguments{"5", "-h", "-q", "zz"}})
    EXPECT_TRUE(ParseRenderOptions(Arguments).Help) << testing::PrintToString(Arguments);
}

TEST(ParseRenderOptions, RefusesWithOneLineReason) {
  const struct {
    TArguments Arguments;
    std::string Message;
  } Cases[] = {
      {{}, "no VALUE given (see -h)"},
      {{"-s", "64"}, "no VALUE given (see -h)"},
      {{"5", "-s"}, "option -s needs an argument (see -h)"},
      {{"5", "-o"}, "option -o needs an argument (see -h)"},
      {{"-s", "0", "5"}, "SIZE must be a whole number from 1 to 16384, not \"0\""},
      {{"-s16385", "5"}, "SIZE must be a whole number from 1 to 16384, not \"16385\""},
      {{"-s", "-1", "5"}, "SIZE must be a whole number from 1 to 16384, not \"-1\""},
      {{"-s", "big", "5"}, "SIZE must be a whole number from 1 to 16384, not \"big\""},
      {{"-q", "5"}, "unknown option \"-q\" (see -h)"},
      {{"--size=3", "5"}, "unknown option \"--size=3\" (see -h)"},
      {{"5", "abc"},
       "unreadable VALUE \"abc\" (decimal, or hexadecimal after \"$\", \"x\" or \"0x\")"},
      {{"-12ab"},
       "unreadable VALUE \"-12ab\" (decimal, or hexadecimal after \"$\", \"x\" or \"0x\")"},
      {{"2147483648"},
       "unreadable VALUE \"2147483648\" (decimal, or hexadecimal after \"$\", \"x\" or \"0x\")"},
      {{"--", "-s"},
       "unreadable VALUE \"-s\" (decimal, or hexadecimal after \"$\", \"x\" or \"0x\")"},
      {{"-o", "one.bmp", "1", "2"},
       "PATTERN \"one.bmp\" has no {value}, so 2 values would overwrite one file"},
      {{"-o", "", "1"}, "PATTERN is empty"},
  };
  for (const auto& Case : Cases) {
    try {
      ParseRenderOptions(Case.Arguments);
      ADD_FAILURE() << "accepted " << testing::PrintToString(Case.Arguments);
    } catch (const EUsageError& E) {
      EXPECT_EQ(E.what(), Case.Message) << testing::PrintToString(Case.Arguments);
    }
  }
}

TEST(OutputFileName, ReplacesEveryPlaceholderWithTheDecimalValue) {
  EXPECT_EQ(OutputFileName("{value}.bmp", 255), "255.bmp");
  EXPECT_EQ(OutputFileName("a/{value}-{value}.bmp", -7), "a/-7--7.bmp");
  EXPECT_EQ(OutputFileName("fixed.bmp", 1), "fixed.bmp");
  EXPECT_EQ(OutputFileName("{valu}{value}}", INT32_MIN), "{valu}-2147483648}");
}

}  // namespace
