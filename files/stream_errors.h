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
// what() is English, for the programs that speak it:
//   cannot write avatars/7.png: No space left on device   (file_errors.h)
//   a 0 x 7 picture is too small for a PNG file (at least 1 x 1)
//   a 20000 x 7 picture is too large for a WebP file (at most 16383 pixels a side)
//   write error                                          (a stream that knows no more)
// Besides it an error carries its kind and the facts behind it, so that a program that
// words its messages itself (the window, in German) can say the same in its own words.
// The functions that make the errors word what() from the facts, so the two agree.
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
  const char* Format = "";       // the format that refuses them, a literal: "BMP", "PNG"
  std::int64_t LargestFile = 0;  // TooLarge: the most bytes a file of the format may have
  int LargestSide = 0;           // TooLarge, where the format bounds the sides instead
};

class EStreamError : public Exception {
public:
  // Message is what() in English.
  EStreamError(TErrorKind Kind, TErrorFacts Facts, const std::string& Message)
      : Exception(Message), FKind(Kind), FFacts(std::move(Facts)) {}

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
  EFCreateError(TErrorFacts Facts, const std::string& Message)
      : EFileStreamError(TErrorKind::CannotCreate, std::move(Facts), Message) {}
};

class EFilerError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EWriteError : public EFilerError {
public:
  using EFilerError::EFilerError;
  // A write that took nothing, on a stream that knows no more ("write error").
  EWriteError() : EFilerError(TErrorKind::WriteFailed, {}, "write error") {}
};

// The picture errors (defined in stream.cpp). Format is a literal, kept as given.
//
// A Width x Height picture whose file in Format ("BMP") would pass LargestFile bytes.
EWriteError PictureTooLargeError(int Width, int Height, const char* Format,
                                 std::int64_t LargestFile);

// A Width x Height picture with a side of more than LargestSide pixels, which Format
// ("WebP") cannot hold.
EWriteError PictureSideTooLargeError(int Width, int Height, const char* Format, int LargestSide);

// A Width x Height picture without a pixel, which Format ("PNG") cannot hold.
EWriteError PictureTooSmallError(int Width, int Height, const char* Format);

}  // namespace quiltmark
