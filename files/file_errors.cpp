#include "file_errors.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <unistd.h>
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

std::string SystemErrorMessage(int ErrorCode) { return TrimMessageEnd(std::strerror(ErrorCode)); }

std::string TrimMessageEnd(std::string Text) {
  while (!Text.empty() && IsTrimmed(static_cast<unsigned char>(Text.back())))
    Text.pop_back();
  return Text;
}

EFCreateError FileCreateError(const std::string& FileName, int ErrorCode) {
  return EFCreateError("Datei \"" + FullPathName(FileName) + "\" kann nicht erstellt werden. " +
                       SystemErrorMessage(ErrorCode));
}

}  // namespace quiltmark
