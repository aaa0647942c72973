// TStream: an output byte stream that the BMP writer writes into.
//
// A stream only has to say how many bytes of one request it took; WriteBuffer
// turns that into "all or an error". It asks again for the rest of a short write as
// often as needed, but every follow-up request must take at least one byte: the first
// one that takes none raises an EWriteError of the kind WriteFailed ("write error"). So
// a block whose first request takes nothing gets exactly one more request before the
// error. A stream that knows more about the failure (its file, the system's error code)
// says so in the error it makes.
#pragma once

#include <cstddef>

#include "stream_errors.h"

namespace quiltmark {

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Writes up to Count bytes from Buffer at the current position and returns how many
  // it wrote; a failure counts as 0. Buffer may be null when Count is 0.
  virtual std::size_t Write(const void* Buffer, std::size_t Count) = 0;

  // Writes all Count bytes or throws EWriteError; bytes before the failure stay written.
  void WriteBuffer(const void* Buffer, std::size_t Count);

protected:
  // The error of a request that took nothing.
  virtual EWriteError WriteError() const { return EWriteError(); }
};

}  // namespace quiltmark
