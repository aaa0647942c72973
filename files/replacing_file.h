// TReplacingFile: writes a file so that a failed write never costs the file that was
// there before.
//
// The bytes go to a new temporary file beside the target (".<name>.XXXXXX" in the
// same folder); Commit puts them on the disk and then renames the temporary over the
// target, so the target is at every moment either the old file or the complete new
// one. Destroying the object without a successful Commit removes the temporary.
//
// The new file takes the old file's permission bits (and owner and group, where
// allowed); a file that did not exist gets 0666 less the umask. A symbolic link is
// followed: the file it names is replaced and the link stays.
//
// Where no temporary can be had, the target is written in place, opened with
// truncation, so a failure then leaves a partly written file:
//   - the folder refuses new files (permissions, read-only) but the target is writable;
//   - the target is no regular file (a device, a pipe);
//   - the folder has the sticky bit and only the target's owner may replace it.
//
// Failures: the constructor throws EFCreateError (see file_errors.h) when the target
// cannot be written, when its folder does not exist, or when the temporary cannot be
// made for another reason (full disk, no descriptors). Commit throws EWriteError
// ("Stream-Schreibfehler") when the bytes cannot be put on the disk, and EFCreateError
// when the rename fails. In each case an existing target is left as it was, except
// when writing in place.
//
// ReplaceFileWith is the whole round for bytes already in memory, for the picture
// formats that are encoded before they are written; it fails as TReplacingFile does.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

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

  // The temporary's path, or "" when writing in place or after Commit.
  const std::string& TemporaryName() const { return FTemporary; }

private:
  bool OpenTemporary();
  void OpenInPlace();
  int CreateTemporary(const struct stat* Old);

  std::string FFileName;   // as the caller gave it, for messages and for writing in place
  std::string FTarget;     // the file that gets replaced, after following links
  std::string FTemporary;
  std::unique_ptr<THandleStream> FStream;
};

void ReplaceFileWith(const std::string& FileName, std::string_view Bytes);

}  // namespace quiltmark
