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
  using Exception::Exception;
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
