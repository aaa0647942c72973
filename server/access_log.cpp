#include "access_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "escaped_text.h"

namespace quiltmark {

namespace {

// The writing thread wakes when this much waits, and at least once a second.
constexpr std::size_t FlushBytes = 64 * 1024;
constexpr auto FlushInterval = std::chrono::seconds(1);
// Past this, the disk falls behind the requests: lines are dropped, not kept.
constexpr std::size_t BufferLimit = std::size_t(4) << 20;

// Never waits for a FIFO's reader (one without fails with ENXIO); writes to it then
// wait, on the log's own thread only.
int OpenForAppending(const std::string& Path) {
  const int File =
      ::open(Path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (File >= 0)
    ::fcntl(File, F_SETFL, ::fcntl(File, F_GETFL) & ~O_NONBLOCK);
  return File;
}

// Takes the last Bytes back from a regular file; other files cannot give them back.
bool CutOffEnd(int File, std::size_t Bytes) {
  struct stat Status {};
  if (::fstat(File, &Status) != 0 || !S_ISREG(Status.st_mode))
    return false;
  return ::ftruncate(File, Status.st_size - off_t(Bytes)) == 0;
}

}  // namespace

std::string CommonLogLine(const TAccessEntry& Entry) {
  std::tm Utc{};
  gmtime_r(&Entry.Time, &Utc);
  char Time[40];
  std::strftime(Time, sizeof Time, "[%d/%b/%Y:%H:%M:%S +0000]", &Utc);

  std::string Line;
  Line.reserve(96 + Entry.Target.size());
  AppendEscapedForLog(Line, Entry.ClientAddress.empty() ? "-" : Entry.ClientAddress);
  Line.append(" - - ").append(Time).append(" ");
  if (Entry.Method.empty()) {
    Line += '-';
  } else {
    Line += '"';
    AppendEscapedForLog(Line, Entry.Method);
    Line += ' ';
    AppendEscapedForLog(Line, Entry.Target);
    Line.append(Entry.Version == 10 ? " HTTP/1.0\"" : " HTTP/1.1\"");
  }
  Line.append(" ").append(std::to_string(Entry.Status)).append(" ");
  Line.append(Entry.BodyBytes == 0 ? "-" : std::to_string(Entry.BodyBytes));
  Line += '\n';
  return Line;
}

TAccessLog::TAccessLog(const std::string& Path, std::ostream& Messages)
    : FPath(Path), FMessages(Messages) {
  FFile = Path == "-" ? STDOUT_FILENO : OpenForAppending(Path);
  if (FFile < 0 && errno == ENXIO) {
    FMessages << "quiltmark-serve: the access log " << EscapedForTerminal(Path)
              << " is a FIFO that nobody reads: its lines are lost until a reader opens it"
              << std::endl;
    FFailing = true;
  } else if (FFile < 0) {
    throw std::runtime_error("cannot open the access log " + EscapedForTerminal(Path) + ": " +
                             std::strerror(errno));
  }
  FWriter = std::thread([this] { Run(); });
}

TAccessLog::~TAccessLog() {
  {
    const std::lock_guard Lock(FMutex);
    FStopping = true;
  }
  FWake.notify_one();
  FWriter.join();
  if (FFile >= 0 && FFile != STDOUT_FILENO)
    ::close(FFile);
}

void TAccessLog::Write(const TAccessEntry& Entry) {
  const std::string Line = CommonLogLine(Entry);
  bool Wake = false;
  {
    const std::lock_guard Lock(FMutex);
    if (FBuffer.size() + Line.size() > BufferLimit) {
      ++FDropped;
      return;
    }
    FBuffer += Line;
    Wake = FBuffer.size() >= FlushBytes && FBuffer.size() - Line.size() < FlushBytes;
  }
  if (Wake)
    FWake.notify_one();
}

void TAccessLog::Flush() {
  const std::lock_guard Lock(FFileMutex);
  WriteOut();
}

void TAccessLog::Reopen() {
  {
    const std::lock_guard Lock(FMutex);
    if (!FReopenAt)
      FReopenAt = FBuffer.size();
  }
  FWake.notify_one();
}

void TAccessLog::OpenAgain() {
  if (FFile == STDOUT_FILENO)
    return;
  const int File = OpenForAppending(FPath);
  if (File < 0 && errno == ENXIO) {  // a FIFO without a reader, from now on
    if (FFile >= 0)
      ::close(FFile);
    FFile = -1;
    return;
  }
  if (File < 0) {
    FMessages << "quiltmark-serve: cannot open the access log " << EscapedForTerminal(FPath)
              << " again (" << std::strerror(errno) << "): it stays in the file it was"
              << std::endl;
    return;
  }
  if (FFile >= 0)
    ::close(FFile);
  FFile = File;
}

void TAccessLog::WriteOut() {
  std::string Lines;
  std::size_t Dropped;
  std::optional<std::size_t> ReopenAt;
  {
    const std::lock_guard Lock(FMutex);
    Lines.swap(FBuffer);
    Dropped = std::exchange(FDropped, 0);
    ReopenAt = std::exchange(FReopenAt, std::nullopt);
  }
  if (!ReopenAt)
    return WriteLines(Lines, Dropped);
  WriteLines(std::string_view(Lines).substr(0, *ReopenAt), Dropped);
  OpenAgain();
  WriteLines(std::string_view(Lines).substr(*ReopenAt), 0);
}

void TAccessLog::WriteLines(std::string_view Lines, std::size_t Dropped) {
  if (FFile < 0 && !Lines.empty())  // a FIFO that had no reader: one may have come
    FFile = OpenForAppending(FPath);
  std::size_t Written = 0;
  int Error = FFile < 0 ? errno : 0;
  while (FFile >= 0 && Written < Lines.size()) {
    const ssize_t Bytes = ::write(FFile, Lines.data() + Written, Lines.size() - Written);
    if (Bytes > 0)
      Written += std::size_t(Bytes);
    else if (Bytes < 0 && errno == EINTR)
      continue;
    else {
      Error = Bytes < 0 ? errno : EIO;
      break;
    }
  }
  if (Error == EPIPE) {  // the FIFO's reader has gone: open it again for the next one
    ::close(FFile);
    FFile = -1;
  }
  // A line written in part is cut off again, so that the next one does not run into it.
  const std::size_t LastEnd =
      Written == 0 ? std::string_view::npos : Lines.rfind('\n', Written - 1);
  const std::size_t Whole = LastEnd == std::string_view::npos ? 0 : LastEnd + 1;
  if (Written > Whole)
    CutOffEnd(FFile, Written - Whole);
  const auto Lost =
      std::size_t(std::count(Lines.begin() + std::ptrdiff_t(Whole), Lines.end(), '\n'));

  if (Lost + Dropped > 0) {
    if (!FFailing)
      FMessages << "quiltmark-serve: lines of the access log " << EscapedForTerminal(FPath)
                << " are lost ("
                << (Lost > 0 ? std::strerror(Error) : "the disk falls behind the requests")
                << ") until it can be written again" << std::endl;
    FFailing = true;
    FLost += Lost + Dropped;
  } else if (FFailing && Written > 0) {
    FMessages << "quiltmark-serve: the access log " << EscapedForTerminal(FPath)
              << " is written again; " << FLost << (FLost == 1 ? " line was" : " lines were")
              << " lost" << std::endl;
    FFailing = false;
    FLost = 0;
  }
}

void TAccessLog::Run() {
  std::unique_lock Lock(FMutex);
  for (bool Last = false; !Last;) {
    FWake.wait_for(Lock, FlushInterval,
                   [this] { return FStopping || FReopenAt || FBuffer.size() >= FlushBytes; });
    Last = FStopping;  // what was written before the stop goes out in this turn
    Lock.unlock();
    Flush();
    Lock.lock();
  }
}

}  // namespace quiltmark
