#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

std::string AbsoluteName(const std::string& FileName) {
  std::error_code Error;
  const std::filesystem::path Absolute = std::filesystem::absolute(FileName, Error);
  return Error ? FileName : Absolute.lexically_normal().string();
}

[[noreturn]] void ThrowSystemError(const std::string& FileName, int Code) {
  throw OutputFileError(FileName, std::generic_category().message(Code));
}

// Writes every byte, going on after short writes. Returns 0 or the error number.
int WriteAll(int Fd, std::string_view Bytes) {
  while (!Bytes.empty()) {
    const ssize_t Written = ::write(Fd, Bytes.data(), Bytes.size());
    if (Written < 0 && errno == EINTR)
      continue;
    if (Written < 0)
      return errno;
    if (Written == 0)  // no progress and no reason: do not spin
      return EIO;
    Bytes.remove_prefix(std::size_t(Written));
  }
  return 0;
}

// Writes, flushes to the disk and closes. Returns 0 or the error number; the
// descriptor is closed either way.
int WriteSyncClose(int Fd, std::string_view Bytes) {
  int Code = WriteAll(Fd, Bytes);
  if (Code == 0 && ::fsync(Fd) != 0)
    Code = errno;
  // close reports late write errors of network file systems.
  if (::close(Fd) != 0 && Code == 0)
    Code = errno;
  return Code;
}

// The temporary file beside the target; removed on the way out unless it was renamed.
class TTemporaryFile {
public:
  // Precondition: Folder names the target's folder ("." for the current one).
  explicit TTemporaryFile(const std::filesystem::path& Folder, mode_t Mode) {
    static std::atomic<unsigned> Counter{0};
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      FName = (Folder / (".quiltmark-" + std::to_string(::getpid()) + "-" +
                         std::to_string(Counter++) + ".tmp"))
                  .string();
      FFd = ::open(FName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
      if (FFd >= 0 || errno != EEXIST)  // a leftover of an earlier run: take the next name
        break;
    }
    FError = FFd < 0 ? errno : 0;
  }
  ~TTemporaryFile() {
    if (FFd >= 0)
      ::close(FFd);
    if (!FRenamed && FError == 0)
      ::unlink(FName.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  int Error() const { return FError; }
  const std::string& Name() const { return FName; }
  // Hands the descriptor over; the caller closes it.
  int ReleaseDescriptor() { return std::exchange(FFd, -1); }
  void Renamed() { FRenamed = true; }

private:
  std::string FName;
  int FFd = -1;
  int FError = 0;
  bool FRenamed = false;
};

// Overwrites the target itself, for when no temporary can take its place: the folder
// refuses new files, or the target is no regular file (a device, a pipe) that a
// rename must not replace. Only a regular file is cut to the new length and flushed.
void WriteInPlace(const std::string& Target, const std::string& FileName,
                  std::string_view Bytes, bool Regular) {
  const int Fd = ::open(Target.c_str(), O_WRONLY | O_CLOEXEC);
  if (Fd < 0)
    ThrowSystemError(FileName, errno);
  int Code = WriteAll(Fd, Bytes);
  if (Code == 0 && Regular && ::ftruncate(Fd, off_t(Bytes.size())) != 0)
    Code = errno;
  if (Code == 0 && Regular && ::fsync(Fd) != 0)
    Code = errno;
  if (::close(Fd) != 0 && Code == 0)
    Code = errno;
  if (Code != 0)
    ThrowSystemError(FileName, Code);
}

// Refuses a target that the user could not open for writing, as a direct open would.
// O_NONBLOCK keeps a named pipe without a reader from holding us up.
void CheckWritable(const std::string& FileName) {
  const int Fd = ::open(FileName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0)
    ThrowSystemError(FileName, errno);
  ::close(Fd);
}

// The file that a name stands for after symbolic links: the picture replaces the file a
// link names, and the link stays.
// Precondition: FileName names an existing file.
std::string FileFollowingLinks(const std::string& FileName) {
  std::error_code Error;
  const std::filesystem::path Resolved = std::filesystem::canonical(FileName, Error);
  return Error ? FileName : Resolved.string();
}

// Gives the new file the old one's permission bits, and its owner where this process
// may (elsewhere the new file is ours, which loses no picture). Returns 0 or the error.
int TakeOverOwnerAndPermissions(int Fd, const struct stat& Old) {
  if ((Old.st_uid != ::geteuid() || Old.st_gid != ::getegid()) &&
      ::fchown(Fd, Old.st_uid, Old.st_gid) != 0) {
    // Not allowed: keep our own.
  }
  return ::fchmod(Fd, Old.st_mode & 0777) == 0 ? 0 : errno;
}

}  // namespace

EOutputFileError OutputFileError(const std::string& FileName, const std::string& Reason) {
  return EOutputFileError("Cannot write \"" + AbsoluteName(FileName) + "\": " + Reason);
}

void ReplaceFileWith(const std::string& FileName, std::string_view Bytes) {
  if (FileName.empty())
    ThrowSystemError(FileName, ENOENT);
  struct stat Old {};
  const bool Exists = ::stat(FileName.c_str(), &Old) == 0;
  if (!Exists && errno != ENOENT)
    ThrowSystemError(FileName, errno);
  if (Exists)
    CheckWritable(FileName);
  const std::string Target = Exists ? FileFollowingLinks(FileName) : FileName;
  if (Exists && !S_ISREG(Old.st_mode))
    return WriteInPlace(Target, FileName, Bytes, false);

  std::filesystem::path Folder = std::filesystem::path(Target).parent_path();
  if (Folder.empty())
    Folder = ".";
  // An existing picture's permissions are set once the temporary is ours; until then
  // nobody else may read it.
  TTemporaryFile Temporary(Folder, Exists ? 0600 : 0666);
  if (const int Code = Temporary.Error()) {
    if (Exists && (Code == EACCES || Code == EPERM || Code == EROFS))
      return WriteInPlace(Target, FileName, Bytes, true);
    ThrowSystemError(FileName, Code);
  }
  const int Fd = Temporary.ReleaseDescriptor();
  int Code = Exists ? TakeOverOwnerAndPermissions(Fd, Old) : 0;
  if (Code != 0)
    ::close(Fd);
  else
    Code = WriteSyncClose(Fd, Bytes);
  if (Code != 0)
    ThrowSystemError(FileName, Code);
  // The folder itself is not flushed: after a crash the old file may come back, but
  // never a half-written one.
  if (::rename(Temporary.Name().c_str(), Target.c_str()) != 0) {
    // In a folder with the sticky bit (such as /tmp) only a file's owner may replace
    // it, while others may still be allowed to write it.
    if (errno == EPERM)
      return WriteInPlace(Target, FileName, Bytes, true);
    ThrowSystemError(FileName, errno);
  }
  Temporary.Renamed();
}
