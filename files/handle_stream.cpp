#include "handle_stream.h"

#include <unistd.h>
#include <cassert>
#include <cerrno>

#include "file_errors.h"

namespace quiltmark {

THandleStream::THandleStream(int Handle, std::string FileName)
    : FHandle(Handle), FFileName(std::move(FileName)) {
  assert(Handle >= 0);
}

THandleStream::~THandleStream() {
  if (FHandle >= 0)
    ::close(FHandle);
}

std::size_t THandleStream::Write(const void* Buffer, std::size_t Count) {
  assert(FHandle >= 0);
  ssize_t Written;
  do
    Written = ::write(FHandle, Buffer, Count);
  while (Written < 0 && errno == EINTR);
  if (Written >= 0)
    return std::size_t(Written);
  FLastError = errno;
  return 0;
}

int THandleStream::Flush() {
  assert(FHandle >= 0);
  return ::fsync(FHandle) == 0 ? 0 : errno;
}

int THandleStream::Close() {
  assert(FHandle >= 0);
  // Linux releases the descriptor even when close fails, so it is never retried; an
  // interrupted close has still closed it and lost nothing that fsync had not stored.
  const int Result = ::close(FHandle);
  FHandle = -1;
  return Result == 0 || errno == EINTR ? 0 : errno;
}

EWriteError THandleStream::WriteError() const { return FileWriteError(FFileName, FLastError); }

}  // namespace quiltmark
