// The access log in the Common Log Format, one line a response:
//
//   127.0.0.1 - - [10/Oct/2024:13:55:36 +0000] "GET /42.png?size=64 HTTP/1.1" 200 1234
//
// host, two unknown identities, the time in UTC, the request line, the status and the
// bytes of the body ("-" for none). A request that could not be read has "-" for its
// line. Bytes of the request line outside printable ASCII, '"' and '\' are written as
// \xHH, so that a client cannot break the line or forge another.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quiltmark {

struct TAccessEntry {
  std::string_view ClientAddress;
  std::time_t Time = 0;
  std::string_view Method;  // empty when the request could not be read
  std::string_view Target;
  unsigned Version = 11;  // 10 or 11
  unsigned Status = 0;
  std::size_t BodyBytes = 0;
};

// The entry's line, with its end.
std::string CommonLogLine(const TAccessEntry& Entry);

// Lines appended to a file, or written to standard output for "-", by any thread. Write
// only adds the line to a buffer; a thread of the log's own writes the buffer out at
// least once a second, so that no request waits for the disk.
//
// A FIFO is opened without waiting for its reader: while it has none, its lines are lost
// (and told as below) and it is opened again before each write. The file holds whole
// lines only: lines that cannot be written (a full disk, a file
// over its size limit) are dropped, and a line written in part is cut off again. The
// first loss is told on Messages, and so is the first line written after it, with the
// count of lines lost; so are lines dropped because the disk falls behind by more than
// a few megabytes.
class TAccessLog {
public:
  // Throws std::runtime_error with the system's reason when the file cannot be opened.
  explicit TAccessLog(const std::string& Path, std::ostream& Messages);
  // Writes what is left.
  ~TAccessLog();
  TAccessLog(const TAccessLog&) = delete;
  TAccessLog& operator=(const TAccessLog&) = delete;

  void Write(const TAccessEntry& Entry);
  // Writes the buffer now; then the file holds every line written before.
  void Flush();
  // Has the log's thread open the path again, so that a log moved aside (by logrotate)
  // is followed by a new file: the lines written before go to the old file, those after
  // to the new one. It returns at once, never waiting for the file (a FIFO without a
  // reader, a slow disk). When the path cannot be opened the log stays in the old file,
  // and Messages says why.
  void Reopen();

private:
  // With FFileMutex held.
  void WriteOut();
  void WriteLines(std::string_view Lines, std::size_t Dropped);
  void OpenAgain();
  void Run();

  const std::string FPath;
  std::ostream& FMessages;

  std::mutex FMutex;  // the buffer, and the writing thread's state
  std::condition_variable FWake;
  std::string FBuffer;
  std::size_t FDropped = 0;              // lines dropped from a full buffer, not yet told
  std::optional<std::size_t> FReopenAt;  // the buffer's length when Reopen was called
  bool FStopping = false;

  std::mutex FFileMutex;  // the file and what is told about it
  int FFile = -1;         // -1: a FIFO without a reader, opened again before each write
  std::size_t FLost = 0;  // lines lost since the file failed
  bool FFailing = false;

  std::thread FWriter;
};

}  // namespace quiltmark
