/*
 * Runs argument lists through ParseRenderOptions and compares the options it returns, or the exact
 * message of the EUsageError it throws, with what is expected. The parsing tests are mostly
 * tables: a row holds the arguments and the outcome, and a new case is a new row. No state passes
 * from one row to the next, as each parse starts from a fresh argument list and gives a fresh
 * result. OutputFileName is tested apart from the parser, on pictures built by hand.
 */
#include "render_options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quiltmark {

namespace {

using TArguments = std::vector<std::string>;

// Keeps the order and the repeats of Pictures, so comparing its result also checks both: the
// arguments "5" "5" must give {5, 5}. The result is empty when the values are to come from
// standard input.
std::vector<std::int32_t> ValuesOf(const TRenderOptions& Options) {
  std::vector<std::int32_t> Values;
  for (const TPictureValue& Picture : Options.Pictures)
    Values.push_back(Picture.Value);
  return Values;
}

TEST(ParseRenderOptions, ReadsOptionsAndValues) {
  // Hexadecimal rows cover the full 32 bits: "$FFFFFFFF" stands for the bit pattern of -1, while
  // the decimal 2147483648 is refused in a later test. A minus sign before the prefix negates, so
  // "-x1F" is -(16 + 15) = -31 and "-$10" is -16. In "-ox{value}.bmp" everything after "-o" is the
  // pattern, the "x" included.
  const struct {
    TArguments Arguments;
    int Size;
    std::string Pattern;
    std::vector<std::int32_t> Values;
  } Cases[] = {
      {{"5"}, 256, "{value}.bmp", {5}},
      {{"-s", "64", "-o", "x/{value}.bmp", "1", "2"}, 64, "x/{value}.bmp", {1, 2}},
      {{"-s64", "-ox{value}.bmp", "1"}, 64, "x{value}.bmp", {1}},
      {{"--size", "64", "--output", "x/{value}.bmp", "1"}, 64, "x/{value}.bmp", {1}},
      {{"--size=64", "--output=-{value}.bmp", "1"}, 64, "-{value}.bmp", {1}},
      {{"1", "-s", "32", "2"}, 32, "{value}.bmp", {1, 2}},   // options anywhere
      {{"-s", "8", "-s", "9", "7"}, 9, "{value}.bmp", {7}},  // the last one counts
      {{"-5", "-2147483648", "-x1F", "-$10"}, 256, "{value}.bmp", {-5, INT32_MIN, -31, -16}},
      {{"$FFFFFFFF", "0x7fffffff", " 12"}, 256, "{value}.bmp", {-1, INT32_MAX, 12}},
      {{"--", "-5"}, 256, "{value}.bmp", {-5}},
      {{"-o", "-{value}-.bmp", "3"}, 256, "-{value}-.bmp", {3}},  // an option's argument
      {{"-o", "one.bmp", "3"}, 256, "one.bmp", {3}},
      {{"-s", "16384", "3"}, 16384, "{value}.bmp", {3}},
      {{"5", "5"}, 256, "{value}.bmp", {5, 5}},
  };
  for (const auto& Case : Cases) {
    // The rows share the same EXPECT lines, so a failure could not be told apart without the
    // arguments in the trace.
    SCOPED_TRACE(testing::PrintToString(Case.Arguments));
    const TRenderOptions Options = ParseRenderOptions(Case.Arguments);
    EXPECT_FALSE(Options.Help);
    // Holds because each row has at least one value; with none, the reader would turn to standard
    // input.
    EXPECT_FALSE(Options.FromStandardInput);
    EXPECT_EQ(Options.Kind, TValueKind::Number);
    EXPECT_EQ(Options.Size, Case.Size);
    EXPECT_EQ(Options.Pattern, Case.Pattern);
    EXPECT_EQ(ValuesOf(Options), Case.Values);
  }
}

TEST(ParseRenderOptions, FormatThreadsQuietAndCompression) {
  // Threads 0 means that -j was not given. The format follows the last extension alone and ignores
  // its case: ".PNG" is Png, and "a.b/{value}.x.bmp" is Bmp despite the other dots.
  const struct {
    TArguments Arguments;
    TOutputFormat Format;
    int Threads;
    bool Quiet;
    // Rows that leave this field out expect Fastest, the default of TRenderOptions. It has to stay
    // the last member for them to be able to leave it out.
    TDeflateLevel Compression = TDeflateLevel::Fastest;
  } Cases[] = {
      {{"1"}, TOutputFormat::Bmp, 0, false},
      {{"-o", "icons/{value}.PNG", "-j", "3", "1"}, TOutputFormat::Png, 3, false},
      {{"-j1", "-o", "{value}.svg", "--quiet", "1"}, TOutputFormat::Svg, 1, true},
      {{"--jobs", "2", "--output={value}.svg", "1"}, TOutputFormat::Svg, 2, false},
      {{"--jobs=7", "1"}, TOutputFormat::Bmp, 7, false},
      {{"-j", "256", "-o", "a.b/{value}.x.bmp", "1"}, TOutputFormat::Bmp, 256, false},
      {{"-o", "{value}.png", "--compression", "smallest", "1"},
       TOutputFormat::Png,
       0,
       false,
       TDeflateLevel::Smallest},
      {{"--compression=smallest", "--compression=fastest", "-o{value}.png", "1"},
       TOutputFormat::Png,
       0,
       false,
       TDeflateLevel::Fastest},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Arguments));
    const TRenderOptions Options = ParseRenderOptions(Case.Arguments);
    EXPECT_EQ(Options.Format, Case.Format);
    EXPECT_EQ(Options.Threads, Case.Threads);
    EXPECT_EQ(Options.Quiet, Case.Quiet);
    EXPECT_EQ(Options.Compression, Case.Compression);
  }
}

// The values of texts are checked against SHA-256 digests in value_from_text_test; here
// the options pick the right reading and the right source.
TEST(ParseRenderOptions, TextsAddressesAndStandardInput) {
  // "-" as the argument of --text or --email selects standard input, yet Kind must still tell how
  // the lines are to be read. "../a b" shows the name part being made: "/" and the blank become
  // "_", giving ".._a_b", then the leading "." is replaced too, giving "_._a_b".
  const struct {
    TArguments Arguments;
    TValueKind Kind;
    bool FromStandardInput;
    std::vector<std::string> NameParts;
  } Cases[] = {
      {{"--text", "abc"}, TValueKind::Text, false, {"abc"}},
      {{"--text=../a b", "-o", "{text}.png"}, TValueKind::Text, false, {"_._a_b"}},
      {{"--text", "-5"}, TValueKind::Text, false, {"-5"}},  // the option's argument as it is
      {{"--text="}, TValueKind::Text, false, {"_"}},
      {{"--email", " Foo@Example.COM\t"}, TValueKind::Email, false, {"foo@example.com"}},
      {{"--text", "-", "-o", "{text}.png"}, TValueKind::Text, true, {}},
      {{"--email=-"}, TValueKind::Email, true, {}},
      {{}, TValueKind::Number, true, {}},
      {{"-s", "64", "-o", "a/{value}.svg"}, TValueKind::Number, true, {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Arguments));
    const TRenderOptions Options = ParseRenderOptions(Case.Arguments);
    EXPECT_EQ(Options.Kind, Case.Kind);
    EXPECT_EQ(Options.FromStandardInput, Case.FromStandardInput);
    // Stays empty for the standard input rows, which proves that "-" itself was not taken as a
    // text.
    std::vector<std::string> NameParts;
    for (const TPictureValue& Picture : Options.Pictures)
      NameParts.push_back(Picture.NamePart);
    EXPECT_EQ(NameParts, Case.NameParts);
  }
  // An address is trimmed and put in lower case before its value is computed, so it must match the
  // value of the already tidy text.
  EXPECT_EQ(ValuesOf(ParseRenderOptions({"--email", "FOO@example.com "})),
            ValuesOf(ParseRenderOptions({"--text", "foo@example.com"})));
}

// In the last list "-q" is an unknown option and "zz" an unreadable value. Both stand after -h, so
// reading has to stop there or EUsageError would be thrown.
TEST(ParseRenderOptions, HelpWinsOverWhatFollows) {
  // TArguments is spelled out because the loop needs a list whose element type can be deduced;
  // nested braces alone have none.
  for (const TArguments& Arguments :
       {TArguments{"-h"}, TArguments{"--help"}, TArguments{"5", "-h", "-q", "zz"}})
    EXPECT_TRUE(ParseRenderOptions(Arguments).Help) << testing::PrintToString(Arguments);
}

TEST(ParseRenderOptions, RefusesWithOneLineReason) {
  // The common end of the messages for an unreadable VALUE; the rows put the quoted argument in
  // front of it.
  const std::string Unreadable =
      ": not a number from -2147483648 to 2147483647 (decimal, or hexadecimal after \"$\", "
      "\"x\" or \"0x\")";
  // The messages are compared whole, so rewording one in the parser means changing its rows here.
  // 4294967297 is 2^32 + 1, which would wrap to an acceptable 1 if N were cut to 32 bits before
  // the range check. SIZE and N are stricter than a VALUE: " 4" is refused as N although " 12" is
  // a good value. A PATTERN without a placeholder is refused for standard input even before the
  // number of lines is known.
  const struct {
    TArguments Arguments;
    std::string Message;
  } Cases[] = {
      {{"5", "-s"}, "option -s needs an argument (see -h)"},
      {{"5", "-o"}, "option -o needs an argument (see -h)"},
      {{"5", "-j"}, "option -j needs an argument (see -h)"},
      {{"--text"}, "option --text needs an argument (see -h)"},
      {{"-s", "0", "5"}, "SIZE must be a whole number from 1 to 16384, not \"0\""},
      {{"-s16385", "5"}, "SIZE must be a whole number from 1 to 16384, not \"16385\""},
      {{"-s", "-1", "5"}, "SIZE must be a whole number from 1 to 16384, not \"-1\""},
      {{"-s", "big", "5"}, "SIZE must be a whole number from 1 to 16384, not \"big\""},
      {{"-j", "0", "5"}, "N must be a whole number from 1 to 256, not \"0\""},
      {{"-j257", "5"}, "N must be a whole number from 1 to 256, not \"257\""},
      {{"-j", "two", "5"}, "N must be a whole number from 1 to 256, not \"two\""},
      // Decimal digits alone, not a value's other forms.
      {{"-s", "0x10", "5"}, "SIZE must be a whole number from 1 to 16384, not \"0x10\""},
      {{"-s$10", "5"}, "SIZE must be a whole number from 1 to 16384, not \"$10\""},
      {{"--size=+16", "5"}, "SIZE must be a whole number from 1 to 16384, not \"+16\""},
      {{"-j", " 4", "5"}, "N must be a whole number from 1 to 256, not \" 4\""},
      {{"-j", "4 ", "5"}, "N must be a whole number from 1 to 256, not \"4 \""},
      {{"-jx4", "5"}, "N must be a whole number from 1 to 256, not \"x4\""},
      {{"-j", "4294967297", "5"}, "N must be a whole number from 1 to 256, not \"4294967297\""},
      {{"-q", "5"}, "unknown option \"-q\" (see -h)"},
      {{"--sizes=3", "5"}, "unknown option \"--sizes=3\" (see -h)"},
      {{"--size"}, "option --size needs an argument (see -h)"},
      {{"--jobs=", "5"}, "N must be a whole number from 1 to 256, not \"\""},
      {{"--version=1"}, "unknown option \"--version=1\" (see -h)"},
      {{"--compression", "best", "5"}, "LEVEL must be \"fastest\" or \"smallest\", not \"best\""},
      {{"--compression=", "5"}, "LEVEL must be \"fastest\" or \"smallest\", not \"\""},
      {{"5", "--compression"}, "option --compression needs an argument (see -h)"},
      {{"--quiet=yes", "5"}, "unknown option \"--quiet=yes\" (see -h)"},
      {{"--texts", "a"}, "unknown option \"--texts\" (see -h)"},
      {{"5", "abc"}, "VALUE \"abc\"" + Unreadable},
      {{"-12ab"}, "VALUE \"-12ab\"" + Unreadable},
      {{"2147483648"}, "VALUE \"2147483648\"" + Unreadable},
      {{"--", "-s"}, "VALUE \"-s\"" + Unreadable},
      {{"--email", " \t"}, "ADDRESS \" \t\": the address is blank"},
      {{"--text", "a", "--email", "b"}, "--text or --email may be given only once (see -h)"},
      {{"--text", "-", "--text", "-"}, "--text or --email may be given only once (see -h)"},
      {{"--text", "a", "5"}, "VALUEs cannot be given together with --text or --email (see -h)"},
      {{"-o", "one.bmp", "1", "2"},
       "PATTERN \"one.bmp\" has no {value}, so 2 values would overwrite one file"},
      {{"-o", "one.png"},
       "PATTERN \"one.png\" has no {value}, so the values of standard input would overwrite "
       "one file"},
      {{"--text", "-", "-o", "one.svg"},
       "PATTERN \"one.svg\" has neither {value} nor {text}, so the values of standard input "
       "would overwrite one file"},
      {{"-o", "{text}.png", "5"},
       "PATTERN \"{text}.png\" has {text}, which needs --text or --email"},
      {{"-o", "", "1"}, "PATTERN is empty"},
      {{"-o", "{value}", "1"},
       "PATTERN \"{value}\" does not end in a picture extension (.bmp, .png, .svg, .webp)"},
      {{"-o", "{value}.jpg", "1"},
       "PATTERN \"{value}.jpg\" does not end in a picture extension (.bmp, .png, .svg, .webp)"},
      {{"-o", "icons.png/{value}", "1"},
       "PATTERN \"icons.png/{value}\" does not end in a picture extension (.bmp, .png, .svg, "
       ".webp)"},
  };
  for (const auto& Case : Cases) {
    // Only EUsageError is caught, so an exception of another type fails the test. ADD_FAILURE does
    // not leave the loop, and the remaining rows still run.
    try {
      ParseRenderOptions(Case.Arguments);
      ADD_FAILURE() << "accepted " << testing::PrintToString(Case.Arguments);
    } catch (const EUsageError& E) {
      // Compares the characters and not the pointers, as Message is a std::string.
      EXPECT_EQ(E.what(), Case.Message) << testing::PrintToString(Case.Arguments);
    }
  }
}

TEST(OutputFileName, ReplacesEveryPlaceholderOnce) {
  EXPECT_EQ(OutputFileName("{value}.bmp", {255, ""}), "255.bmp");
  // The minus sign is part of the value's text: "-7", the pattern's own "-" and "-7" again make
  // "-7--7".
  EXPECT_EQ(OutputFileName("a/{value}-{value}.bmp", {-7, ""}), "a/-7--7.bmp");
  EXPECT_EQ(OutputFileName("fixed.bmp", {1, "x"}), "fixed.bmp");
  // "{valu}" and the last "}" are no placeholders and stay as they are; only the exact "{value}"
  // between them is replaced.
  EXPECT_EQ(OutputFileName("{valu}{value}}", {INT32_MIN, ""}), "{valu}-2147483648}");
  EXPECT_EQ(OutputFileName("{text}/{value}_{text}.png", {3, "ann"}), "ann/3_ann.png");
  // What is put in stays as it is, even when it looks like a placeholder.
  EXPECT_EQ(OutputFileName("{{text}}{value}.png", {4, "{value}"}), "{{value}}4.png");
}

}  // namespace

}  // namespace quiltmark
