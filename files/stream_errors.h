// The error kinds of writing a stream or a file, each carrying its message text.
//
//   Exception
//   └─ EStreamError
//      ├─ EFileStreamError
//      │  └─ EFCreateError   a file cannot be created or opened for writing
//      └─ EFilerError
//         └─ EWriteError     a write fails, or a picture is too large for its format
//
// Exception is a std::runtime_error, so callers that know none of these kinds can
// still catch them and show what().
//
// The message is the window's text, in German as its users know it. An error about a
// file carries besides it what a program needs to say the same in its own words: the
// file's name as the caller gave it, the system's error code (0 where the system gave
// none) and, where the code alone would mislead, an English reason (see
// EnglishMessage in file_errors.h).
#pragma once

#include <stdexcept>
#include <string>

namespace quiltmark {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  std::string Message() const { return what(); }
};

class EStreamError : public Exception {
public:
  explicit EStreamError(const std::string& Message, std::string FileName = {}, int ErrorCode = 0,
                        std::string Reason = {})
      : Exception(Message),
        FFileName(std::move(FileName)),
        FErrorCode(ErrorCode),
        FReason(std::move(Reason)) {}

  const std::string& FileName() const { return FFileName; }  // "" for a stream of no file
  int ErrorCode() const { return FErrorCode; }
  const std::string& Reason() const { return FReason; }  // English, or ""

private:
  std::string FFileName;
  int FErrorCode;
  std::string FReason;
};

class EFileStreamError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EFCreateError : public EFileStreamError {
public:
  using EFileStreamError::EFileStreamError;
};

class EFilerError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EWriteError : public EFilerError {
public:
  using EFilerError::EFilerError;
};

}  // namespace quiltmark
