// TInputLines: the lines of a batch's input, numbered from 1, for reading values one a
// line from standard input.
//
// A line ends at LF; a CR before it is dropped too, and a UTF-8 byte-order mark at the
// start of the input, so files written on Windows read alike. The last line counts even
// without a line break; an empty input (or a mark alone) has no lines.
// A line longer than MaxInputLineLength bytes is read to its end but kept only up to
// that length and marked TooLong, so that input without line breaks cannot take all
// memory.
//
// Failures: none. A stream that fails ends the lines as its end would: the standard
// streams report a read error no other way.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace quiltmark {

constexpr std::size_t MaxInputLineLength = 65536;
constexpr std::string_view ByteOrderMark = "\xef\xbb\xbf";

class TInputLines {
public:
  explicit TInputLines(std::istream& In) : FIn(In) {}

  bool Next(std::string& Line);
  std::size_t Number() const { return FNumber; }  // of the line last read
  bool TooLong() const { return FTooLong; }       // the line last read was cut short

private:
  std::istream& FIn;
  std::size_t FNumber = 0;
  bool FTooLong = false;
};

// How many lines TInputLines will find from the current position of the descriptor Fd
// to its end, counted without moving that position, when Fd is a regular file (a batch
// started as "< values.txt"); nothing for a pipe or a terminal, whose lines are known
// only once they have come.
std::optional<std::size_t> LinesAhead(int Fd);

}  // namespace quiltmark
