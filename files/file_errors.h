// The errors of a file that cannot be written, in the window's German and in English.
//
// The window shows an error's message:
//   Datei "<full path>" kann nicht erstellt werden. <system's description of the error>
//   Stream-Schreibfehler
// A program that speaks English shows EnglishMessage instead, which names the file as
// the caller gave it and the cause:
//   cannot write avatars/7.png: No space left on device
//
// FullPathName makes a name absolute the way the message shows it: joined with the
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

// Reason, where given, says in English what the code alone would not (a link that
// leads nowhere reads better than "No such file or directory").
EFCreateError FileCreateError(const std::string& FileName, int ErrorCode,
                              const std::string& Reason = {});
EWriteError FileWriteError(const std::string& FileName, int ErrorCode);

// "cannot write NAME: CAUSE", the cause being the reason and the code's description
// ("it is a pipe that nobody reads (No such device or address)"); for an error of no
// file the cause alone.
std::string EnglishMessage(const EStreamError& Error);

}  // namespace quiltmark
