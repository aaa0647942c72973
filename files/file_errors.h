// The errors of a file that cannot be written, and what a message about one needs.
// what() of each is English (stream_errors.h), "cannot write avatars/7.png: No space
// left on device"; a program that words its messages itself reads the error's kind and
// facts instead, and may name the file by FullPathName and the cause by
// SystemErrorMessage, in the user's language.
//
// FullPathName makes a name absolute the way a message may show it: joined with the
// current folder and with "." and ".." taken out by their text alone, without asking
// the file system (a link is not resolved, a missing folder is no failure). When the
// current folder cannot be found, the name stays as it was given.
//
// Every function here may be called on any thread.
#pragma once

#include <string>

#include "stream_errors.h"

namespace quiltmark {

std::string FullPathName(const std::string& FileName);

// The system's description of an error code in the user's language, trimmed by
// TrimMessageEnd; it may be empty.
std::string SystemErrorMessage(int ErrorCode);

// The system's English description of an error code, such as "No space left on device";
// "error 1234" for a code it does not know.
std::string EnglishErrorText(int ErrorCode);

// Text without its trailing blanks, control characters (line breaks among them) and
// full stops, so that it reads as the end of a sentence that the caller finishes.
std::string TrimMessageEnd(std::string Text);

// A file's error, what() being "cannot write NAME: CAUSE": the reason followed by the
// code's English description ("it is a pipe that nobody reads (No such device or
// address)"), either alone where the other is missing, nothing where both are. Reason,
// where given, says in English what the code alone would not.
EFCreateError FileCreateError(const std::string& FileName, int ErrorCode,
                              const std::string& Reason = {});
EWriteError FileWriteError(const std::string& FileName, int ErrorCode);

}  // namespace quiltmark
