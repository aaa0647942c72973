// The message of a file that cannot be created:
//   Datei "<full path>" kann nicht erstellt werden. <system's description of the error>
//
// FullPathName makes a name absolute the way the message shows it: joined with the
// current folder and with "." and ".." taken out by their text alone, without asking
// the file system (a link is not resolved, a missing folder is no failure). When the
// current folder cannot be found, the name stays as it was given.
#pragma once

#include <string>

#include "stream_errors.h"

namespace quiltmark {

std::string FullPathName(const std::string& FileName);

// The system's description of an error code, trimmed by TrimMessageEnd; it may be empty.
std::string SystemErrorMessage(int ErrorCode);

// Text without its trailing blanks, control characters (line breaks among them) and
// full stops, so that it reads as the end of a sentence that the caller finishes.
std::string TrimMessageEnd(std::string Text);

EFCreateError FileCreateError(const std::string& FileName, int ErrorCode);

}  // namespace quiltmark
