/*
 * Checks the line reader on texts held in memory, and the line count on a real file and a pipe.
 * LinesOf turns an input into the list of lines the reader gives, and both groups of tests rest on
 * it. The LinesAhead test takes the length of that list as its expected count, so the two ways of
 * counting must agree.
 */
#include "input_lines.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quiltmark {

namespace {

struct TLine {
  std::size_t Number;
  std::string Text;
  bool TooLong;
  // Lets EXPECT_EQ compare whole vectors, so a wrong number or mark fails a case as surely as a
  // wrong text.
  bool operator==(const TLine&) const = default;
};

// GoogleTest finds this through the namespace of TLine; without it a failed comparison would print
// raw bytes.
void PrintTo(const TLine& Line, std::ostream* Out) {
  *Out << Line.Number << ": \"" << Line.Text << "\"" << (Line.TooLong ? " (too long)" : "");
}

// Number and TooLong speak of the line last read, so both are taken before the next call of Next.
std::vector<TLine> LinesOf(const std::string& Input) {
  std::istringstream In(Input);
  TInputLines Lines(In);
  std::vector<TLine> Result;
  for (std::string Text; Lines.Next(Text);)
    Result.push_back({Lines.Number(), Text, Lines.TooLong()});
  return Result;
}

TEST(InputLines, SplitsAtLineBreaksOfEitherKind) {
  const struct {
    std::string Input;
    std::vector<TLine> Lines;
  } Cases[] = {
      {"", {}},
      {"\n", {{1, "", false}}},
      {"5\n-7\n", {{1, "5", false}, {2, "-7", false}}},
      {"5\r\n\r\nlast", {{1, "5", false}, {2, "", false}, {3, "last", false}}},
      {"a\rb\r\r\n", {{1, "a\rb\r", false}}},  // only the CR before the LF belongs to it
      {std::string("nul\0byte\n", 9), {{1, std::string("nul\0byte", 8), false}}},
      {" spaced \t\n", {{1, " spaced \t", false}}},
      // A byte-order mark begins the input only, and is no part of its first line.
      {"\xef\xbb\xbf"
       "alice\r\nbob\r\n",
       {{1, "alice", false}, {2, "bob", false}}},
      {"\xef\xbb\xbf", {}},
      {"\xef\xbb\xbf\n", {{1, "", false}}},
      {"\xef\xbb"
       "alice",
       {{1,
         "\xef\xbb"
         "alice",
         false}}},
      {"a\n\xef\xbb\xbf"
       "b",
       {{1, "a", false},
        {2,
         "\xef\xbb\xbf"
         "b",
         false}}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(LinesOf(Case.Input), Case.Lines) << testing::PrintToString(Case.Input);
}

TEST(InputLines, ALineTooLongIsCutAndMarkedAndTheNextOneReadsAsUsual) {
  const std::string Long(MaxInputLineLength + 10, 'x');
  const std::vector<TLine> Lines = LinesOf("1\n" + Long + "\n3");
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[1].Text, Long.substr(0, MaxInputLineLength));
  EXPECT_TRUE(Lines[1].TooLong);
  EXPECT_EQ(Lines[2], (TLine{3, "3", false}));
  // A line of exactly the limit still counts as whole.
  EXPECT_FALSE(LinesOf(std::string(MaxInputLineLength, 'x'))[0].TooLong);
  EXPECT_EQ(LinesOf("\xef\xbb\xbf" + std::string(MaxInputLineLength, 'x')),
            (std::vector<TLine>{{1, std::string(MaxInputLineLength, 'x'), false}}))
      << "the mark counted as part of the line";
}

}  // namespace

namespace {

TEST(LinesAhead, CountsWhatTheReaderWillFindFromTheCurrentPosition) {
  char Name[] = "/tmp/quiltmark-lines-XXXXXX";
  const int Fd = ::mkstemp(Name);
  ASSERT_GE(Fd, 0);
  ::unlink(Name);
  for (const std::string Text : {"", "\n", "1\n2\n3", "1\n2\n3\n", "1\r\n\n3\n\n"}) {
    // Without this a shorter text written after a longer one would keep the old tail.
    ASSERT_EQ(::ftruncate(Fd, 0), 0);
    ASSERT_EQ(::pwrite(Fd, Text.data(), Text.size(), 0), ssize_t(Text.size()));
    ASSERT_EQ(::lseek(Fd, 0, SEEK_SET), 0);
    EXPECT_EQ(LinesAhead(Fd), LinesOf(Text).size()) << testing::PrintToString(Text);
    EXPECT_EQ(::lseek(Fd, 0, SEEK_CUR), 0) << "moved the position";
  }
  ASSERT_EQ(::lseek(Fd, 2, SEEK_SET), 2);  // the rest of the last text: "\n\n3\n\n"
  EXPECT_EQ(LinesAhead(Fd), 4u);
  ::close(Fd);

  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  // The write end is still open and nothing was written, so an attempt to read here would wait for
  // ever.
  EXPECT_EQ(LinesAhead(Pipe[0]), std::nullopt);
  EXPECT_EQ(LinesAhead(-1), std::nullopt);
  ::close(Pipe[0]);
  ::close(Pipe[1]);
}

}  // namespace

}  // namespace quiltmark
