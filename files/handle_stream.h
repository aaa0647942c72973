// THandleStream: a TStream over an open POSIX file descriptor, which it owns and
// closes when it is destroyed.
//
// Write reports what write(2) took, and 0 when it failed (an interrupted call is
// repeated, not counted as a failure). A failed write raises the file's EWriteError
// with the system's error code (file_errors.h). Flush and Close return 0 or the error
// code, so the caller decides which error that is.
#pragma once

#include <string>

#include "stream.h"

namespace quiltmark {

class THandleStream : public TStream {
public:
  // Precondition: Handle is an open descriptor that nothing else closes. FileName is
  // the file's name for the messages.
  THandleStream(int Handle, std::string FileName);
  ~THandleStream() override;

  std::size_t Write(const void* Buffer, std::size_t Count) override;

  // Puts the written bytes on the disk (fsync). Returns 0 or the error code.
  int Flush();
  // Closes the descriptor. Returns 0 or the error code; the descriptor is gone either way.
  int Close();

  int Handle() const { return FHandle; }

protected:
  EWriteError WriteError() const override;

private:
  int FHandle;
  std::string FFileName;
  int FLastError = 0;  // of the last write that failed
};

}  // namespace quiltmark
