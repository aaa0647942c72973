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
  return EFCreateError({.FileName = FileName, .ErrorCode = ErrorCode, .Reason = Reason});
}

EWriteError FileWriteError(const std::string& FileName, int ErrorCode) {
  return EWriteError(TErrorKind::WriteFailed, {.FileName = FileName, .ErrorCode = ErrorCode});
}

std::string EnglishMessage(TErrorKind Kind, const TErrorFacts& Facts) {
  std::string Cause = Facts.Reason;
  if (Kind == TErrorKind::TooLarge || Kind == TErrorKind::TooSmall) {
    const std::string Picture = "a " + std::to_string(Facts.Width) + " x " +
                                std::to_string(Facts.Height) + " picture is too ";
    Cause = Kind == TErrorKind::TooLarge
                ? Picture + "large for a " + Facts.Format + " file (at most " +
                      std::to_string(Facts.LargestFile) + " bytes)"
                : Picture + "small for a " + Facts.Format + " file (at least 1 x 1)";
  }
  if (Facts.ErrorCode != 0) {
    const std::string Code = EnglishErrorText(Facts.ErrorCode);
    Cause = Cause.empty() ? Code : Cause + " (" + Code + ")";
  }
  if (Facts.FileName.empty())
    return Cause.empty() ? "write error" : Cause;
  const std::string Head = "cannot write " + Facts.FileName;
  return Cause.empty() ? Head : Head + ": " + Cause;
}

}  // namespace quiltmark
