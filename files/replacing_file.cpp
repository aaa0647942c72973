#include "replacing_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "file_errors.h"
#include "temporary_names.h"

namespace quiltmark {

namespace {

constexpr int OpenFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
// As many links as the system follows for one name.
constexpr int MaxLinks = 40;

// Closes a descriptor when it goes out of scope, unless it was released.
class THandle {
public:
  explicit THandle(int Handle = -1) : FHandle(Handle) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() { Reset(); }
  int Get() const { return FHandle; }
  int Release() { return std::exchange(FHandle, -1); }
  void Reset(int Handle = -1) {
    if (FHandle >= 0)
      ::close(FHandle);
    FHandle = Handle;
  }

private:
  int FHandle;
};

// Precondition: Path is not empty and does not end in a slash.
std::string FolderOf(const std::string& Path) {
  assert(!Path.empty() && Path.back() != '/');
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos)
    return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Precondition: Link is a descriptor of a symbolic link itself (O_PATH | O_NOFOLLOW), so
// that what is read is the link that was checked, not one put in its place since.
// Returns "" with errno set when it cannot be read.
std::string ReadLink(int Link) {
  std::vector<char> Buffer(256);
  for (;;) {
    const ssize_t Length = ::readlinkat(Link, "", Buffer.data(), Buffer.size());
    if (Length < 0)
      return {};
    if (std::size_t(Length) < Buffer.size())
      return std::string(Buffer.data(), std::size_t(Length));
    Buffer.resize(Buffer.size() * 2);
  }
}

// A folder that anybody may write and where only owners may remove or rename (the
// sticky bit), as /tmp. Another user may put anything there under any name that is
// free, so what belongs neither to the saver nor to the folder's owner is not trusted.
bool PlantedInSharedFolder(const struct stat& Folder, const struct stat& Entry) {
  const bool Shared = (Folder.st_mode & S_ISVTX) != 0 && (Folder.st_mode & S_IWOTH) != 0;
  return Shared && Entry.st_uid != ::geteuid() && Entry.st_uid != Folder.st_uid;
}

// In a folder with the sticky bit only root and the owners of the file or of the
// folder may rename over a file.
bool StickyFolderForbidsRename(const struct stat& Folder, const struct stat& Old) {
  const uid_t Me = ::geteuid();
  return (Folder.st_mode & S_ISVTX) != 0 && Me != 0 && Me != Old.st_uid && Me != Folder.st_uid;
}

// Six letters or digits, as mkstemp uses; O_EXCL makes a clash harmless. No generator
// is kept between calls: a forked child would repeat its parent's names.
std::string RandomSuffix() {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t Bits = 0;
  if (::getrandom(&Bits, sizeof Bits, GRND_NONBLOCK) != ssize_t(sizeof Bits))
    Bits = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string Suffix(6, ' ');
  for (char& C : Suffix) {
    C = Alphabet[Bits % (sizeof Alphabet - 1)];
    Bits /= sizeof Alphabet - 1;
  }
  return Suffix;
}

// Room for the dot and the suffix within the usual 255-byte limit of a name.
std::string TemporaryName(const std::string& Name) {
  // Appended piece by piece: GCC 12 warns wrongly about "literal" + std::string here.
  std::string Temporary(".");
  Temporary.append(Name, 0, 240).append(".").append(RandomSuffix());
  return Temporary;
}

// The new file should look like the old one to everybody who used the old one. The
// owner can only be kept by a privileged process, so failing to keep it is no error.
// Another user may still keep the group when they belong to it. Where the group cannot
// be kept, the group that the new file started with gets no more than others had, and
// set-id bits go with the owner or group they were for. chown clears set-id bits, so
// the mode comes after it.
void TakeOwnerAndMode(int Handle, const struct stat& Old) {
  struct stat New;
  if (::fstat(Handle, &New) != 0)
    New = Old;
  bool OwnerKept = New.st_uid == Old.st_uid, GroupKept = New.st_gid == Old.st_gid;
  if (!OwnerKept || !GroupKept) {
    if (::fchown(Handle, Old.st_uid, Old.st_gid) == 0)
      OwnerKept = GroupKept = true;
    else if (!GroupKept && ::fchown(Handle, uid_t(-1), Old.st_gid) == 0)
      GroupKept = true;
  }
  mode_t Mode = Old.st_mode & 07777;
  if (!OwnerKept)
    Mode &= ~S_ISUID;
  if (!GroupKept)
    Mode = (Mode & ~(S_ISGID | S_IRWXG)) | (Mode & S_IRWXG & ((Mode & S_IRWXO) << 3));
  (void)!::fchmod(Handle, Mode);
}

bool FolderRefusesNewFiles(int Error) {
  return Error == EACCES || Error == EPERM || Error == EROFS;
}

// The file system or the kernel knows no files without a name.
bool UnnamedUnsupported(int Error) {
  return Error == EOPNOTSUPP || Error == EISDIR || Error == EINVAL;
}

// The links of /proc (/proc/self/fd/1, to which /dev/stdout leads) lead to what a
// descriptor holds, which may have no name at all ("pipe:[1234]"): they are followed by
// the system, never by their text.
bool InProcFolder(int Folder) {
  struct statfs Info;
  return ::fstatfs(Folder, &Info) == 0 && Info.f_type == PROC_SUPER_MAGIC;
}

// What is written as it is rather than replaced.
bool WrittenInPlace(const struct stat& Found) {
  return !S_ISREG(Found.st_mode) && !S_ISDIR(Found.st_mode) && !S_ISLNK(Found.st_mode);
}

std::string ProcName(int Handle) { return "/proc/self/fd/" + std::to_string(Handle); }

}  // namespace

TReplacingFile::TReplacingFile(const std::string& FileName) : FFileName(FileName) {
  try {
    Resolve();
    if (FKind != TKind::InPlace)
      OpenTemporary();
  } catch (...) {
    if (FFolder >= 0)
      ::close(FFolder);
    throw;
  }
}

// Follows the name link by link from descriptors, never from a path read earlier, so
// that each link is read as it was checked. Sets FFolder, FName and FKind, and opens a
// device or a pipe.
void TReplacingFile::Resolve() {
  // A name without a last part ("", "folder/") is no file to write.
  if (FFileName.empty())
    throw FileCreateError(FFileName, ENOENT, "the name is empty");
  if (FFileName.back() == '/')
    throw FileCreateError(FFileName, EISDIR);

  THandle Base(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (Base.Get() < 0)
    throw FileCreateError(FFileName, errno);
  std::string Path = FFileName;
  for (int Hop = 0; Hop <= MaxLinks; ++Hop) {
    const auto Fail = [&](int Error, const char* Reason = "") {
      if (Hop > 0 && Error == ENOENT)
        return FileCreateError(FFileName, Error, "it is a link to a file that does not exist");
      return FileCreateError(FFileName, Error, Reason);
    };
    if (Path.empty() || Path.back() == '/')
      throw Fail(Path.empty() ? ENOENT : EISDIR);
    THandle Folder(::openat(Base.Get(), FolderOf(Path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (Folder.Get() < 0 || ::fstat(Folder.Get(), &FFolderInfo) != 0)
      throw Fail(errno);
    const std::string Name = NameOf(Path);
    THandle Entry(::openat(Folder.Get(), Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat Found;
    if (Entry.Get() < 0 && errno == ENOENT && Hop == 0) {
      FKind = TKind::New;
      FName = Name;
      FFolder = Folder.Release();
      return;
    }
    if (Entry.Get() < 0 || ::fstat(Entry.Get(), &Found) != 0)
      throw Fail(errno);

    if (S_ISLNK(Found.st_mode)) {
      if (PlantedInSharedFolder(FFolderInfo, Found))
        throw Fail(EACCES, "it is a link that another user owns in a shared folder");
      struct stat Target;
      if (InProcFolder(Folder.Get()) && ::fstatat(Folder.Get(), Name.c_str(), &Target, 0) == 0 &&
          WrittenInPlace(Target)) {
        FName = Name;
        FFolder = Folder.Release();
        FKind = TKind::InPlace;
        OpenInPlace(Target, /*ThroughLink=*/true);
        return;
      }
      Path = ReadLink(Entry.Get());
      if (Path.empty())
        throw Fail(errno != 0 ? errno : ENOENT);
      Base.Reset(Folder.Release());  // a relative link starts from its own folder
      continue;
    }
    FName = Name;
    FFolder = Folder.Release();
    if (S_ISDIR(Found.st_mode))
      throw Fail(EISDIR);
    if ((S_ISREG(Found.st_mode) || S_ISFIFO(Found.st_mode)) &&
        PlantedInSharedFolder(FFolderInfo, Found))
      throw Fail(EACCES, "it belongs to another user and lies in a shared folder");
    if (S_ISREG(Found.st_mode)) {
      FKind = TKind::Replace;
      FOld = Found;
      CheckReplaceable();
    } else {
      FKind = TKind::InPlace;
      OpenInPlace(Found, /*ThroughLink=*/false);
    }
    return;
  }
  throw FileCreateError(FFileName, ELOOP);
}

// A device or a pipe, found as Found: FName itself, or where the link FName of /proc
// leads when ThroughLink.
void TReplacingFile::OpenInPlace(const struct stat& Found, bool ThroughLink) {
  // Without O_NONBLOCK the open of a pipe waits for a reader, for ever if none comes.
  THandle Handle(
      ::openat(FFolder, FName.c_str(), OpenFlags | O_NONBLOCK | (ThroughLink ? 0 : O_NOFOLLOW)));
  if (Handle.Get() < 0) {
    const int Error = errno;
    const char* Reason = "";
    if (Error == ENXIO && S_ISFIFO(Found.st_mode))
      Reason = "it is a pipe that nobody reads";
    else if (Error == ENXIO && S_ISSOCK(Found.st_mode))
      Reason = "it is a socket, which cannot be opened by a name";
    throw FileCreateError(FFileName, Error, Reason);
  }
  struct stat Opened;
  if (::fstat(Handle.Get(), &Opened) != 0 || Opened.st_dev != Found.st_dev ||
      Opened.st_ino != Found.st_ino)
    throw FileCreateError(FFileName, EAGAIN, "it was replaced while it was opened");
  // A pipe made by pipe(2) opens without a reader; its writing end shows that as an error.
  struct pollfd Poll {
    Handle.Get(), POLLOUT, 0
  };
  if (S_ISFIFO(Opened.st_mode) && ::poll(&Poll, 1, 0) == 1 && (Poll.revents & POLLERR) != 0)
    throw FileCreateError(FFileName, ENXIO, "it is a pipe that nobody reads");
  // The reader is there; from now on a full pipe is waited for, not an error.
  const int Flags = ::fcntl(Handle.Get(), F_GETFL);
  if (Flags < 0 || ::fcntl(Handle.Get(), F_SETFL, Flags & ~O_NONBLOCK) != 0)
    throw FileCreateError(FFileName, errno);
  FStream = std::make_unique<THandleStream>(Handle.Release(), FFileName);
}

void TReplacingFile::CheckReplaceable() {
  // A rename needs no right to the old file, so without this check it would replace a
  // file that the user may not write.
  if (::faccessat(FFolder, FName.c_str(), W_OK, AT_EACCESS) != 0)
    throw FileCreateError(FFileName, errno);
  if (StickyFolderForbidsRename(FFolderInfo, FOld))
    throw FileCreateError(FFileName, EPERM,
                          "only its owner may replace it in this folder, and writing over it in "
                          "place could lose it");
}

void TReplacingFile::OpenTemporary() {
  // A replacement is the saver's alone until it has the old file's owner and mode.
  const mode_t Mode = FKind == TKind::Replace ? 0600 : 0666;
  if (!OpenUnnamed(Mode))
    OpenNamed(Mode);
  if (FKind == TKind::Replace)
    TakeOwnerAndMode(FStream->Handle(), FOld);
}

// Returns false where the file system makes no file without a name, or where the file
// could not be given a name later.
bool TReplacingFile::OpenUnnamed(mode_t Mode) {
  THandle Handle(::openat(FFolder, ".", O_TMPFILE | OpenFlags, Mode));
  if (Handle.Get() < 0) {
    const int Error = errno;
    if (UnnamedUnsupported(Error))
      return false;
    if (FKind == TKind::Replace && FolderRefusesNewFiles(Error))
      throw FileCreateError(FFileName, Error,
                            "no new file can be made beside it, and writing over it in place "
                            "could lose it");
    throw FileCreateError(FFileName, Error);
  }
  // Without the right to link a descriptor itself, the file gets its name through /proc.
  struct stat Ignored;
  if (::lstat(ProcName(Handle.Get()).c_str(), &Ignored) != 0)
    return false;
  FStream = std::make_unique<THandleStream>(Handle.Release(), FFileName);
  FUnnamed = true;
  return true;
}

// Tries Make under fresh temporary names until one is free, with the name listed for
// removal by a signal from before it exists. Returns 0 or the last error code; on
// success the temporary has that name.
int TReplacingFile::TakeTemporaryName(const std::function<int(const std::string&)>& Make) {
  constexpr int Attempts = 100;
  int Error = EEXIST;
  for (int Attempt = 0; Attempt < Attempts && Error == EEXIST; ++Attempt) {
    std::string Name = TemporaryName(FName);
    TNamingSection Section;
    Section.Reserve();
    Error = Make(Name);
    if (Error == 0) {
      FTemporary = Name;
      Section.Add(FFolder, std::move(Name));
    }
  }
  return Error;
}

void TReplacingFile::OpenNamed(mode_t Mode) {
  const int Error = TakeTemporaryName([&](const std::string& Name) {
    const int Handle = ::openat(FFolder, Name.c_str(), OpenFlags | O_CREAT | O_EXCL, Mode);
    if (Handle < 0)
      return errno;
    FStream = std::make_unique<THandleStream>(Handle, FFileName);
    return 0;
  });
  if (Error == 0)
    return;
  if (FKind == TKind::Replace && FolderRefusesNewFiles(Error))
    throw FileCreateError(FFileName, Error,
                          "no new file can be made beside it, and writing over it in place "
                          "could lose it");
  throw FileCreateError(FFileName, Error);
}

TReplacingFile::~TReplacingFile() {
  FStream.reset();
  if (!FTemporary.empty()) {
    TNamingSection Section;
    ::unlinkat(FFolder, FTemporary.c_str(), 0);
    Section.Remove(FFolder, FTemporary);
  }
  if (FFolder >= 0)
    ::close(FFolder);
}

TStream& TReplacingFile::Stream() {
  assert(FStream);
  return *FStream;
}

// Returns 0 or the error code.
int TReplacingFile::LinkUnnamed(const std::string& Name) {
  const int Handle = FStream->Handle();
  if (::linkat(Handle, "", FFolder, Name.c_str(), AT_EMPTY_PATH) == 0)
    return 0;
  // Only a privileged process may link a descriptor; /proc lets anybody link their own.
  if (errno != ENOENT && errno != EPERM)
    return errno;
  return ::linkat(AT_FDCWD, ProcName(Handle).c_str(), FFolder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0
             ? 0
             : errno;
}

// Gives the unnamed temporary a name of its own, listed for removal.
void TReplacingFile::NameTemporary() {
  const int Error =
      TakeTemporaryName([this](const std::string& Name) { return LinkUnnamed(Name); });
  if (Error != 0)
    throw FileCreateError(FFileName, Error);
  FUnnamed = false;
}

void TReplacingFile::Commit() {
  assert(FStream);
  if (FKind == TKind::InPlace) {
    const int CloseError = FStream->Close();
    FStream.reset();
    if (CloseError != 0)
      throw FileWriteError(FFileName, CloseError);
    return;
  }
  if (const int Error = FStream->Flush())
    throw FileWriteError(FFileName, Error);
  if (FUnnamed && FKind == TKind::New) {
    // The name is taken only if it is still free; otherwise the file that came meanwhile
    // is replaced, as it would have been a moment later.
    const int Error = LinkUnnamed(FName);
    if (Error == 0) {
      FStream.reset();
      return;
    }
    if (Error != EEXIST)
      throw FileCreateError(FFileName, Error);
  }
  if (FUnnamed)
    NameTemporary();
  if (const int CloseError = FStream->Close())
    throw FileWriteError(FFileName, CloseError);
  FStream.reset();
  // The folder is not flushed after the rename: that would double the time of a small
  // save, and without it a crash still leaves the complete old or the complete new file.
  TNamingSection Section;
  if (::renameat(FFolder, FTemporary.c_str(), FFolder, FName.c_str()) != 0)
    throw FileCreateError(FFileName, errno);
  Section.Remove(FFolder, FTemporary);
  FTemporary.clear();
}

void ReplaceFileWith(const std::string& FileName, std::string_view Bytes) {
  TReplacingFile File(FileName);
  File.Stream().WriteBuffer(Bytes.data(), Bytes.size());
  File.Commit();
}

}  // namespace quiltmark
