// The errors of writing a stream or a file, and of a picture that its format cannot hold.
//
//   Exception
//   └─ EStreamError
//      ├─ EFileStreamError
//      │  └─ EFCreateError   a file cannot be created or opened for writing
//      └─ EFilerError
//         └─ EWriteError     a write fails, or a picture is too large or too small for
//                            its format
//
// Exception is a std::runtime_error, so callers that know none of these kinds can
// still catch them and show what().
//
// what() is English, for the programs that speak it: "cannot write avatars/7.png: No
// space left on device" (EnglishMessage below). Besides it an error carries its kind and
// the facts behind it, so that a program that words its messages itself (the window, in
// German) can say the same in its own words.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace quiltmark {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
  std::string Message() const { return what(); }
};

enum class TErrorKind {
  CannotCreate,  // a file cannot be created or opened for writing
  WriteFailed,   // a write took nothing, or the written bytes could not be kept
  TooLarge,      // a picture too large for its format's file
  TooSmall,      // a picture without a pixel, which its format cannot hold
};

// What an error is about. Each field is empty or 0 where it does not apply.
struct TErrorFacts {
  std::string FileName = {};  // as the caller gave it; "" for a stream of no file
  int ErrorCode = 0;          // the system's, 0 where the system gave none
  // English, where the code alone would mislead: a link that leads nowhere reads
  // better than "No such file or directory".
  std::string Reason = {};
  int Width = 0;  // the picture's sides (TooLarge, TooSmall)
  int Height = 0;
  std::string Format = {};       // the format that refuses them: "BMP", "PNG"
  std::int64_t LargestFile = 0;  // TooLarge: the most bytes a file of the format may have
};

// "cannot write NAME: CAUSE", the cause being the reason or the picture's refusal
// followed by the code's description ("it is a pipe that nobody reads (No such device
// or address)"); for an error of no file the cause alone, and "write error" where
// nothing is known. Defined in file_errors.cpp.
std::string EnglishMessage(TErrorKind Kind, const TErrorFacts& Facts);

class EStreamError : public Exception {
public:
  EStreamError(TErrorKind Kind, TErrorFacts Facts)
      : Exception(EnglishMessage(Kind, Facts)), FKind(Kind), FFacts(std::move(Facts)) {}

  TErrorKind Kind() const { return FKind; }
  const TErrorFacts& Facts() const { return FFacts; }
  const std::string& FileName() const { return FFacts.FileName; }
  int ErrorCode() const { return FFacts.ErrorCode; }
  const std::string& Reason() const { return FFacts.Reason; }

private:
  TErrorKind FKind;
  TErrorFacts FFacts;
};

class EFileStreamError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EFCreateError : public EFileStreamError {
public:
  explicit EFCreateError(TErrorFacts Facts)
      : EFileStreamError(TErrorKind::CannotCreate, std::move(Facts)) {}
};

class EFilerError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EWriteError : public EFilerError {
public:
  using EFilerError::EFilerError;
  // A write that took nothing, on a stream that knows no more ("write error").
  EWriteError() : EFilerError(TErrorKind::WriteFailed, {}) {}
};

// A Width x Height picture whose file in Format ("BMP") would pass LargestFile bytes.
inline EWriteError PictureTooLargeError(int Width, int Height, std::string Format,
                                        std::int64_t LargestFile) {
  return EWriteError(
      TErrorKind::TooLarge,
      {.Width = Width, .Height = Height, .Format = std::move(Format), .LargestFile = LargestFile});
}

// A Width x Height picture without a pixel, which Format cannot hold.
inline EWriteError PictureTooSmallError(int Width, int Height, std::string Format) {
  return EWriteError(TErrorKind::TooSmall,
                     {.Width = Width, .Height = Height, .Format = std::move(Format)});
}

}  // namespace quiltmark
