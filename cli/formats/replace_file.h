// Writing a whole file so that a failure never loses the file that was there before.
//
// ReplaceFileWith writes the bytes to a new temporary file in the target's folder,
// flushes it to the disk and only then renames it over the target. Any failure (the
// folder is missing, the disk is full, the target is a folder or a file the user may
// not write) throws EOutputFileError, removes the temporary and leaves an existing
// target byte for byte as it was.
//
// The new file keeps an existing target's permission bits (and its owner, where the
// process may set it); a new target gets the usual default (0666 less the umask).
// A symbolic link is followed: the file it names is replaced and the link stays.
// The target itself is written in place where no temporary can stand in for it: the
// folder allows no new file but the target may be written, the folder has the sticky
// bit and the target belongs to another user who lets us write it, or the target is no
// regular file (a device such as /dev/null, or a pipe). A failure part way then leaves
// a regular target broken.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A file that could not be written. The message names the file as an absolute path
// and gives the system's reason: Cannot write "/tmp/a.png": No space left on device
class EOutputFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Builds the message of EOutputFileError for FileName and Reason.
EOutputFileError OutputFileError(const std::string& FileName, const std::string& Reason);

void ReplaceFileWith(const std::string& FileName, std::string_view Bytes);
