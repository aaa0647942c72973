// TReplacingFile: writes a file by the rule of every save, as users read it at
// quiltmark_save in include/quiltmark/quiltmark.h: the old file is at every moment
// either whole or wholly replaced by the complete new one, and nothing else is written.
// What follows is how this class keeps that rule.
//
// The bytes go to a new temporary file in the target's folder, made without a name
// (O_TMPFILE), so that nothing is left of it when the process dies. Commit puts the
// bytes on the disk and gives the file the target's name: a new file at once; over an
// existing one it is linked as ".<name>.XXXXXX" and renamed over the target, the name
// lasting two system calls. Where the file system cannot make a file without a name,
// the temporary is ".<name>.XXXXXX" from the start; a program removes such names when
// a signal ends it through RemoveTemporaryNames (temporary_names.h). Destroying the
// object without a successful Commit removes the temporary.
//
// The target is resolved once, links followed from descriptors (Resolve); the folder
// found there is held open and every later step works in it, so a folder renamed or a
// link changed meanwhile cannot send the bytes elsewhere. The refusals in a shared sticky
// folder are made here rather than left to fs.protected_*, whose settings vary. The
// permission bits, owner and group are copied from the old file before the new one
// takes its name; where the group cannot be kept, the group's bits are narrowed to
// those of others. A device or a pipe is written in place (OpenInPlace): it holds no
// picture to keep; a pipe is opened without waiting for a reader. The links of /proc
// (where /dev/stdout and /dev/fd/N lead) are followed by the system when they lead to
// a device or a pipe: their text, such as "pipe:[1234]", names no file.
//
// Failures: the constructor throws EFCreateError (file_errors.h) when the target
// cannot be written, when its folder does not exist, for the refusals, or when the
// temporary cannot be made (full disk, no descriptors). Commit throws EWriteError when
// the bytes cannot be put on the disk, and EFCreateError when the new file cannot take
// the name. Each error names the file as the caller gave it and carries the system's
// error code. An existing target is left as it was in every case.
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
  void OpenInPlace(const struct stat& Found, bool ThroughLink);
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
