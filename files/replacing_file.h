// TReplacingFile: writes a file so that the file that was there before is at every
// moment either whole or wholly replaced by the complete new one, whatever fails and
// whenever the process dies; and writes nothing anywhere else.
//
// The bytes go to a new temporary file in the target's folder, made without a name
// (O_TMPFILE), so that nothing is left of it when the process dies. Commit puts the
// bytes on the disk, gives the file the target's name (for a new file at once; over an
// existing one it is named ".<name>.XXXXXX" and renamed over the target, the name
// lasting two system calls). Where the file system cannot make a file without a name,
// the temporary is ".<name>.XXXXXX" from the start; a program removes such names when
// a signal ends it through RemoveTemporaryNames (temporary_names.h). Destroying the
// object without a successful Commit removes the temporary.
//
// A new file gets 0666 less the umask. A replacement takes the old file's permission
// bits, owner and group. Only a
// privileged process can keep another owner; another user keeps the group where they
// belong to it. A group that cannot be kept gets no right that others did not have.
// Other hard links to the old file keep the old file: the name is given a new file,
// the others are not touched.
//
// Links are followed the way the system follows them for a plain open of the name: a
// link leads to the file that it names, which is replaced while the link stays. In a
// shared folder (sticky and writable by anybody, such as /tmp), whatever the system's
// settings for these folders (fs.protected_symlinks, _regular, _fifos), a link, a file
// or a pipe that belongs neither to the saver nor to the folder's owner is refused, as
// it may have been put there to make the saver write elsewhere or into another user's
// file. A link that leads to no file is refused too, rather than making a file where
// it points.
//
// A device or a pipe holds no picture to keep: it is written in place. A pipe must
// have a reader when it is opened; the writer never waits for one.
//
// An existing file is never written over in place: where no temporary can be made
// beside it (its folder takes no new files) or the folder's sticky bit allows only its
// owner to replace it, the save is refused. Writing in place would lose the old file
// to a full disk, a crash or a signal half way through.
//
// Failures: the constructor throws EFCreateError (file_errors.h) when the target
// cannot be written, when its folder does not exist, for the refusals above, or when
// the temporary cannot be made (full disk, no descriptors). Commit throws EWriteError
// when the bytes cannot be put on the disk, and EFCreateError when the new file cannot
// take the name. Each error names the file as the caller gave it and carries the
// system's error code. An existing target is left as it was in every case.
//
// ReplaceFileWith is the whole round for bytes already in memory, for the picture
// formats that are encoded before they are written; it fails as TReplacingFile does.
#pragma once

#include <sys/stat.h>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "handle_stream.h"

namespace quiltmark {

class TReplacingFile {
public:
  explicit TReplacingFile(const std::string& FileName);
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;
  ~TReplacingFile();

  // Precondition: Commit has not been called.
  TStream& Stream();

  // Precondition: called once, after every byte was written to Stream.
  void Commit();

private:
  enum class TKind { New, Replace, InPlace };

  void Resolve();
  void OpenInPlace(const struct stat& Found);
  void CheckReplaceable();
  void OpenTemporary();
  bool OpenUnnamed(mode_t Mode);
  void OpenNamed(mode_t Mode);
  void NameTemporary();
  int LinkUnnamed(const std::string& Name);
  int TakeTemporaryName(const std::function<int(const std::string&)>& Make);

  std::string FFileName;  // as the caller gave it, for the messages
  TKind FKind = TKind::New;
  int FFolder = -1;   // the folder of the file that is replaced, links followed
  std::string FName;  // that file's name in FFolder
  struct stat FFolderInfo {};
  struct stat FOld {};     // the file that is replaced
  std::string FTemporary;  // the temporary's name in FFolder while it has one
  bool FUnnamed = false;   // the temporary has no name yet
  std::unique_ptr<THandleStream> FStream;
};

void ReplaceFileWith(const std::string& FileName, std::string_view Bytes);

}  // namespace quiltmark
