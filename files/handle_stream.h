// THandleStream: a TStream over an open POSIX file descriptor, which it owns and
// closes when it is destroyed.
//
// Write reports what write(2) took, and 0 when it failed (an interrupted call is
// repeated, not counted as a failure). Flush and Close return 0 or the error code, so
// the caller decides which error that is.
#pragma once

#include "stream.h"

namespace quiltmark {

class THandleStream : public TStream {
public:
  // Precondition: Handle is an open descriptor that nothing else closes.
  explicit THandleStream(int Handle);
  ~THandleStream() override;

  std::size_t Write(const void* Buffer, std::size_t Count) override;

  // Puts the written bytes on the disk (fsync). Returns 0 or the error code.
  int Flush();
  // Closes the descriptor. Returns 0 or the error code; the descriptor is gone either way.
  int Close();

  int Handle() const { return FHandle; }

private:
  int FHandle;
};

}  // namespace quiltmark
