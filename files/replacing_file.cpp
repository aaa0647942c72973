#include "replacing_file.h"

#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_errors.h"

namespace quiltmark {

namespace {

constexpr int OpenFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;

std::string FolderOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos)
    return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Precondition: Path is a symbolic link. Returns "" when it cannot be read.
std::string ReadLink(const std::string& Path) {
  std::vector<char> Buffer(256);
  for (;;) {
    const ssize_t Length = ::readlink(Path.c_str(), Buffer.data(), Buffer.size());
    if (Length < 0)
      return {};
    if (std::size_t(Length) < Buffer.size())
      return std::string(Buffer.data(), std::size_t(Length));
    Buffer.resize(Buffer.size() * 2);
  }
}

// An open through a link writes the file it names; renaming over the link instead
// would turn the link into a plain file. A loop of links is left unresolved, so that
// opening it in place reports the loop.
std::string FollowLinks(const std::string& Path) {
  constexpr int MaxHops = 40;
  std::string Current = Path;
  for (int Hop = 0; Hop < MaxHops; ++Hop) {
    struct stat Info;
    if (::lstat(Current.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode))
      return Current;
    const std::string Target = ReadLink(Current);
    if (Target.empty())
      return Current;
    Current = Target.front() == '/' ? Target : FolderOf(Current) + '/' + Target;
  }
  return Current;
}

// In a folder with the sticky bit (such as /tmp) only root and the owners of the file
// or of the folder may rename over a file.
bool StickyFolderForbidsRename(const std::string& Folder, const struct stat& Old) {
  struct stat Info;
  if (::stat(Folder.c_str(), &Info) != 0 || (Info.st_mode & S_ISVTX) == 0)
    return false;
  const uid_t Me = ::geteuid();
  return Me != 0 && Me != Old.st_uid && Me != Info.st_uid;
}

// Six letters or digits, as mkstemp uses; O_EXCL makes a clash harmless.
std::string RandomSuffix() {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 Random{std::random_device{}()};
  std::uniform_int_distribution<int> Pick(0, sizeof Alphabet - 2);
  std::string Suffix(6, ' ');
  for (char& C : Suffix)
    C = Alphabet[Pick(Random)];
  return Suffix;
}

// The new file should look like the old one to everybody who used the old one. The
// owner can only be kept by a privileged process, so failing to keep it is no error.
// Another user may still keep the group when they belong to it, and must, or the old
// mode would give the group's rights to the group the new file started with. chown
// clears set-id bits, so the mode comes after it.
void TakeOwnerAndMode(int Handle, const struct stat& Old) {
  struct stat New;
  if (::fstat(Handle, &New) == 0 && (New.st_uid != Old.st_uid || New.st_gid != Old.st_gid) &&
      ::fchown(Handle, Old.st_uid, Old.st_gid) != 0)
    (void)!::fchown(Handle, uid_t(-1), Old.st_gid);
  (void)!::fchmod(Handle, Old.st_mode & 07777);
}

// Opens with truncation, creating the file only where it does not exist yet: where the
// system protects files in sticky folders (fs.protected_regular, fs.protected_fifos),
// it refuses O_CREAT for an existing file or pipe there that neither the opener nor
// the folder's owner owns, and that is just the file that is written in place.
// Returns a handle, or -1 with errno set.
int OpenTruncated(const std::string& Name) {
  // A name that ends in a slash names no file; the open that may create reports it as
  // a folder.
  if (!Name.empty() && Name.back() != '/') {
    const int Handle = ::open(Name.c_str(), OpenFlags | O_TRUNC);
    if (Handle >= 0 || errno != ENOENT)
      return Handle;
  }
  return ::open(Name.c_str(), OpenFlags | O_CREAT | O_TRUNC, 0666);
}

bool FolderRefusesNewFiles(int Error) {
  return Error == EACCES || Error == EPERM || Error == EROFS;
}

}  // namespace

TReplacingFile::TReplacingFile(const std::string& FileName)
    : FFileName(FileName), FTarget(FollowLinks(FileName)) {
  if (!OpenTemporary())
    OpenInPlace();
}

// Returns false when the target has to be written in place; throws when it cannot be
// written at all.
bool TReplacingFile::OpenTemporary() {
  // A name without a last part ("", "folder/") is no file to replace: the open in
  // place reports what is wrong with it.
  if (FTarget.empty() || FTarget.back() == '/')
    return false;

  struct stat Old;
  const bool Exists = ::lstat(FTarget.c_str(), &Old) == 0;
  if (!Exists && errno != ENOENT)
    return false;
  if (Exists) {
    // Devices, pipes and folders hold no picture to keep.
    if (!S_ISREG(Old.st_mode))
      return false;
    // A rename needs no right to the old file, so without this check it would replace
    // a file that the user may not write.
    if (::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0)
      throw FileCreateError(FFileName, errno);
    if (StickyFolderForbidsRename(FolderOf(FTarget), Old))
      return false;
  }

  const int Error = CreateTemporary(Exists ? &Old : nullptr);
  if (Error == 0)
    return true;
  if (FolderRefusesNewFiles(Error))
    return false;
  throw FileCreateError(FFileName, Error);
}

TReplacingFile::~TReplacingFile() {
  FStream.reset();
  if (!FTemporary.empty())
    ::unlink(FTemporary.c_str());
}

TStream& TReplacingFile::Stream() {
  assert(FStream);
  return *FStream;
}

void TReplacingFile::Commit() {
  assert(FStream);
  if (!FTemporary.empty())
    if (const int Error = FStream->Flush())
      throw FileWriteError(FFileName, Error);
  const int CloseError = FStream->Close();
  FStream.reset();
  if (CloseError != 0)
    throw FileWriteError(FFileName, CloseError);
  if (FTemporary.empty())
    return;
  // The folder is not flushed after the rename: that would double the time of a small
  // save, and without it a crash still leaves the complete old or the complete new file.
  if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0)
    throw FileCreateError(FFileName, errno);
  FTemporary.clear();
}

void TReplacingFile::OpenInPlace() {
  const int Handle = OpenTruncated(FFileName);
  if (Handle < 0)
    throw FileCreateError(FFileName, errno);
  FStream = std::make_unique<THandleStream>(Handle, FFileName);
}

// Returns 0 or the error code of the last attempt.
int TReplacingFile::CreateTemporary(const struct stat* Old) {
  // Room for the dot and the suffix within the usual 255-byte limit of a name.
  const std::string Stem = FolderOf(FTarget) + "/." + NameOf(FTarget).substr(0, 240) + '.';
  const mode_t Mode = Old != nullptr ? Old->st_mode & 0777 : 0666;
  constexpr int Attempts = 100;
  for (int Attempt = 0; Attempt < Attempts; ++Attempt) {
    std::string Name = Stem + RandomSuffix();
    const int Handle = ::open(Name.c_str(), OpenFlags | O_CREAT | O_EXCL, Mode);
    if (Handle >= 0) {
      FStream = std::make_unique<THandleStream>(Handle, FFileName);
      FTemporary = std::move(Name);
      if (Old != nullptr)
        TakeOwnerAndMode(Handle, *Old);
      return 0;
    }
    if (errno != EEXIST)
      return errno;
  }
  return EEXIST;
}

void ReplaceFileWith(const std::string& FileName, std::string_view Bytes) {
  TReplacingFile File(FileName);
  File.Stream().WriteBuffer(Bytes.data(), Bytes.size());
  File.Commit();
}

}  // namespace quiltmark
