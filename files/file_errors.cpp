#include "file_errors.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace quiltmark {

namespace {

// The current folder, or "" when it cannot be found (it was removed, or a folder above
// it cannot be read).
std::string CurrentFolder() {
  std::vector<char> Buffer(256);
  while (::getcwd(Buffer.data(), Buffer.size()) == nullptr) {
    if (errno != ERANGE)
      return {};
    Buffer.resize(Buffer.size() * 2);
  }
  return Buffer.data();
}

// Precondition: Path is absolute.
std::string Normalise(std::string_view Path) {
  std::vector<std::string_view> Parts;
  std::size_t Start = 0;
  while (Start <= Path.size()) {
    std::size_t End = Path.find('/', Start);
    if (End == std::string_view::npos)
      End = Path.size();
    const std::string_view Part = Path.substr(Start, End - Start);
    if (Part == "..") {
      if (!Parts.empty())
        Parts.pop_back();
    } else if (!Part.empty() && Part != ".") {
      Parts.push_back(Part);
    }
    Start = End + 1;
  }
  std::string Result;
  for (const std::string_view Part : Parts) {
    Result += '/';
    Result += Part;
  }
  // A trailing slash names a folder; keeping it keeps the message true to the name.
  if (Result.empty() || Path.back() == '/')
    Result += '/';
  return Result;
}

bool IsTrimmed(unsigned char C) { return C <= ' ' || C == 0x7F || C == '.'; }

// "cannot write NAME: CAUSE", the cause being the reason followed by the code's
// description ("it is a pipe that nobody reads (No such device or address)"). An empty
// name is shown as "", so that the message still says which file it was.
std::string EnglishMessage(const TErrorFacts& Facts) {
  std::string Cause = Facts.Reason;
  if (Facts.ErrorCode != 0) {
    const std::string Code = EnglishErrorText(Facts.ErrorCode);
    Cause = Cause.empty() ? Code : Cause + " (" + Code + ")";
  }
  const std::string Head =
      "cannot write " + (Facts.FileName.empty() ? std::string("\"\"") : Facts.FileName);
  return Cause.empty() ? Head : Head + ": " + Cause;
}

}  // namespace

std::string FullPathName(const std::string& FileName) {
  if (!FileName.empty() && FileName.front() == '/')
    return Normalise(FileName);
  const std::string Folder = CurrentFolder();
  if (Folder.empty() || Folder.front() != '/')
    return FileName;
  return Normalise(Folder + '/' + FileName);
}

std::string SystemErrorMessage(int ErrorCode) {
  // strerror may share one buffer between threads; the GNU strerror_r returns either
  // the buffer or a text of its own.
  char Buffer[256];
  return TrimMessageEnd(::strerror_r(ErrorCode, Buffer, sizeof Buffer));
}

std::string EnglishErrorText(int ErrorCode) {
  // Unlike strerror, the description does not follow the locale and needs no buffer.
  if (const char* Text = ::strerrordesc_np(ErrorCode))
    return TrimMessageEnd(Text);
  return "error " + std::to_string(ErrorCode);
}

std::string TrimMessageEnd(std::string Text) {
  while (!Text.empty() && IsTrimmed(static_cast<unsigned char>(Text.back())))
    Text.pop_back();
  return Text;
}

EFCreateError FileCreateError(const std::string& FileName, int ErrorCode,
                              const std::string& Reason) {
  TErrorFacts Facts{.FileName = FileName, .ErrorCode = ErrorCode, .Reason = Reason};
  const std::string Message = EnglishMessage(Facts);
  return EFCreateError(std::move(Facts), Message);
}

EWriteError FileWriteError(const std::string& FileName, int ErrorCode) {
  TErrorFacts Facts{.FileName = FileName, .ErrorCode = ErrorCode};
  const std::string Message = EnglishMessage(Facts);
  return EWriteError(TErrorKind::WriteFailed, std::move(Facts), Message);
}

}  // namespace quiltmark
