#include "input_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quiltmark {

bool TInputLines::Next(std::string& Line) {
  Line.clear();
  FTooLong = false;
  std::streambuf* Buffer = FIn.rdbuf();
  if (Buffer == nullptr || !FIn.good())
    return false;
  using TTraits = std::streambuf::traits_type;
  // The first line may begin with a byte-order mark, which is kept only until it is
  // known not to be one.
  const std::size_t Mark = FNumber == 0 ? ByteOrderMark.size() : 0;
  bool Any = false, Ended = false;
  for (;;) {
    const int C = Buffer->sbumpc();
    if (C == TTraits::eof()) {
      FIn.setstate(std::ios::eofbit);
      break;
    }
    Any = true;
    if (C == '\n') {
      Ended = true;
      break;
    }
    if (Line.size() < MaxInputLineLength + Mark)
      Line += TTraits::to_char_type(C);
    else
      FTooLong = true;
  }
  if (Mark > 0 && Line.starts_with(ByteOrderMark)) {
    Line.erase(0, Mark);
    Any = Ended || !Line.empty();  // a mark alone is an empty input
  }
  if (!Any)
    return false;
  if (Line.size() > MaxInputLineLength) {
    Line.resize(MaxInputLineLength);
    FTooLong = true;
  }
  if (!Line.empty() && Line.back() == '\r')
    Line.pop_back();
  ++FNumber;
  return true;
}

std::optional<std::size_t> LinesAhead(int Fd) {
  struct stat Info;
  if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
    return std::nullopt;
  off_t Position = ::lseek(Fd, 0, SEEK_CUR);
  if (Position < 0)
    return std::nullopt;
  std::size_t Lines = 0;
  char Last = '\n';  // an empty rest has no lines
  char Buffer[65536];
  for (;;) {
    const ssize_t Count = ::pread(Fd, Buffer, sizeof Buffer, Position);
    if (Count < 0 && errno == EINTR)
      continue;
    if (Count < 0)
      return std::nullopt;
    if (Count == 0)
      break;
    Lines += std::size_t(std::count(Buffer, Buffer + Count, '\n'));
    Last = Buffer[Count - 1];
    Position += Count;
  }
  return Lines + (Last != '\n' ? 1 : 0);
}

}  // namespace quiltmark
